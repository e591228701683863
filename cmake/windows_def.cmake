# Writes the module definition file DEF for a DLL from the version script MAP: every
# name or pattern of its global part, matched against the functions that the object
# files and archives INPUTS ('|'-separated) define. Run by zan_export_list
# (exports.cmake) before a link.
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" INPUTS "${INPUTS}")
file(READ ${MAP} map)
string(REGEX REPLACE "/\\*([^*]|\\*[^/])*\\*/" "" map "${map}")
string(REGEX MATCH "global:([^}]*)local:" globals "${map}")
string(REGEX REPLACE "global:|local:|[ \t\r\n]" "" patterns "${CMAKE_MATCH_1}")
list(FILTER patterns EXCLUDE REGEX "^$")

execute_process(COMMAND ${NM} -g --defined-only ${INPUTS} OUTPUT_VARIABLE symbols
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} could not read ${INPUTS}")
endif()
# "00000000 T _ZanPcxNew@4": the name ZanPcxNew, listed as ZanPcxNew@4 and exported
# as ZanPcxNew (--kill-at), while importers keep linking ZanPcxNew@4.
string(REGEX MATCHALL "[0-9a-f]+ T _[A-Za-z][A-Za-z0-9_]*(@[0-9]+)?" defined "${symbols}")
set(exports)
foreach(pattern ${patterns})
  string(REPLACE "*" "[A-Za-z0-9_]*" regex "${pattern}")
  set(found FALSE)
  foreach(entry ${defined})
    string(REGEX REPLACE "^[0-9a-f]+ T _" "" decorated "${entry}")
    string(REGEX REPLACE "@[0-9]+$" "" name "${decorated}")
    if(name MATCHES "^${regex}$")
      set(found TRUE)
      list(APPEND exports "  ${decorated}")
    endif()
  endforeach()
  if(NOT found AND NOT pattern MATCHES "\\*")
    message(FATAL_ERROR "${MAP} names ${pattern}, which no linked object defines")
  endif()
endforeach()
list(REMOVE_DUPLICATES exports)
list(SORT exports)
string(REPLACE ";" "\n" exports "${exports}")
file(WRITE ${DEF}.new "EXPORTS\n${exports}\n")
file(COPY_FILE ${DEF}.new ${DEF} ONLY_IF_DIFFERENT)
