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
  # The fixed information holds four 16-bit numbers; the text is what readers read.
  string(REGEX MATCHALL "[0-9]+" found "${version}")
  list(APPEND found 0 0 0 0)
  list(SUBLIST found 0 4 found)
  set(numbers)
  foreach(n ${found})
    string(SUBSTRING "${n}" 0 4 n)
    list(APPEND numbers ${n})
  endforeach()
  string(REPLACE ";" "," ZAN_VERSION_NUMBERS "${numbers}")
  set(ZAN_FILE_VERSION "${version}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version_resource.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
