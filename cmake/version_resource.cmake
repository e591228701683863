# zan_version_resource(target version): a library's file version resource, from one
# definition of its FileVersion text. On Linux the target's own source places the tree
# of platform/version_resource.h in its ELF section, built from ZAN_FILE_VERSION; on
# Windows the resource compiler makes a VERSIONINFO resource of the same content. An
# empty version gives an empty FileVersion value.
function(zan_version_resource target version)
  if(NOT WIN32)
    target_compile_definitions(${target} PRIVATE "ZAN_FILE_VERSION=\"${version}\"")
    return()
  endif()
  string(REGEX MATCHALL "[0-9]+" numbers "${version}")
  list(APPEND numbers 0 0 0 0)
  list(SUBLIST numbers 0 4 numbers)
  string(REPLACE ";" "," ZAN_VERSION_NUMBERS "${numbers}")
  set(ZAN_FILE_VERSION "${version}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version_resource.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
