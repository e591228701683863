# zan_export_list(target map [ARCHIVES library...]): a shared library exports the names
# of its version script `map` and nothing else. On Linux the map is the linker's version
# script. On Windows a module definition file is made from the same map before each
# link, by matching its names and patterns against the functions the linked objects
# define (with their stdcall decoration), so the two export lists cannot drift apart.
# ARCHIVES are static libraries linked whole, whose functions count too.
function(zan_export_list target map)
  cmake_parse_arguments(EXP "" "" "ARCHIVES" ${ARGN})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  if(NOT WIN32)
    target_link_options(${target} PRIVATE -Wl,--version-script=${map} -Wl,--no-undefined)
    return()
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/windows_def.cmake)
  set(def ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
  set(inputs "$<JOIN:$<TARGET_OBJECTS:${target}>,|>")
  foreach(archive ${EXP_ARCHIVES})
    string(APPEND inputs "|$<TARGET_FILE:${archive}>")
  endforeach()
  add_custom_command(TARGET ${target} PRE_LINK
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DMAP=${map} -DDEF=${def} "-DINPUTS=${inputs}"
      -P ${CMAKE_SOURCE_DIR}/cmake/windows_def.cmake
    VERBATIM)
  target_link_options(${target} PRIVATE ${def} -Wl,--no-undefined -Wl,--kill-at)
  zan_stdcall_import_library(${target} ${def})
endfunction()

# The DLL exports undecorated names (--kill-at), but its importers still link the
# decorated stdcall names: the import library is made anew from the module
# definition file, with decorated symbols that import the undecorated names.
function(zan_stdcall_import_library target def)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_DLLTOOL} -k -d ${def} -D $<TARGET_FILE_NAME:${target}> -l $<TARGET_LINKER_FILE:${target}>
    VERBATIM)
endfunction()
