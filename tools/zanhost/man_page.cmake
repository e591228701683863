# Writes zanhost's manual page (roff) from the program's own help texts:
#   cmake -DZANHOST=path/to/zanhost -DOUT=zanhost.1 -DVERSION=x.y.z -P man_page.cmake
# The overview is `zanhost --help`; each command listed there gets a section holding
# `zanhost COMMAND --help`.

# Text as roff: backslashes and hyphens escaped, no line taken for a request.
function(zan_roff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(zan_help out)
  execute_process(COMMAND ${ZANHOST} ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "zanhost ${ARGN} failed: ${rc}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

zan_help(overview --help)
# The command names: the first word of each indented line of the list after "commands:".
string(REGEX MATCH "commands:\n(( +[^\n]*\n)+)" block "${overview}")
string(REGEX MATCHALL "(^|\n)  [a-z][a-z-]*" names "${CMAKE_MATCH_1}")
if(NOT names)
  message(FATAL_ERROR "zanhost --help lists no commands")
endif()

zan_roff("${overview}" body)
set(page ".TH ZANHOST 1 \"\" \"znpcx ${VERSION}\" \"User Commands\"
.SH NAME
zanhost \\- reference host of the znpcx PCX/DCX driver
.SH DESCRIPTION
.nf
${body}.fi
.SH COMMANDS
")
foreach(name ${names})
  string(STRIP "${name}" name)
  zan_help(help ${name} --help)
  # Paragraphs the overview already holds (what every command's help repeats) are left out.
  string(REPLACE ";" "\\;" paragraphs "${help}")
  string(REPLACE "\n\n" ";" paragraphs "${paragraphs}")
  set(own "")
  foreach(paragraph IN LISTS paragraphs)
    string(STRIP "${paragraph}" stripped)
    string(FIND "${overview}" "${stripped}" at)
    if(at EQUAL -1)
      string(APPEND own "${stripped}\n\n")
    endif()
  endforeach()
  string(STRIP "${own}" own)
  zan_roff("${own}\n" help)
  string(APPEND page ".SS ${name}\n.nf\n${help}.fi\n")
endforeach()
# The exit status is one of the overview's parts.
file(WRITE ${OUT} "${page}")
