# Writes zanhost's manual page (roff) from the program's own help texts:
#   cmake -DZANHOST=path/to/zanhost -DOUT=zanhost.1 -DVERSION=x.y.z -P man_page.cmake
# The overview is `zanhost --help`: its list of commands gives COMMANDS (each with
# `zanhost COMMAND --help`), its topics DESCRIPTION, OPTIONS and EXIT STATUS. The text is filled
# by the formatter, so that it fits any width; only the examples keep their lines. What no help
# text tells (the environment, the files, the examples) is written here.

# Text as roff: backslashes and hyphens escaped, no line taken for a request, no line starting
# with a space (which would break the filled text there).
function(zan_roff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n) +" "\\1" text "${text}")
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

# The body of the overview's topic "TITLE:", up to the next blank line.
function(zan_topic overview title out)
  string(FIND "${overview}" "\n\n${title}:\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "zanhost --help has no topic \"${title}\"")
  endif()
  string(LENGTH "\n\n${title}:\n" skip)
  math(EXPR at "${at} + ${skip}")
  string(SUBSTRING "${overview}" ${at} -1 rest)
  string(FIND "${rest}" "\n\n" end)
  string(SUBSTRING "${rest}" 0 ${end} body)
  string(STRIP "${body}" body)
  set(${out} "${body}" PARENT_SCOPE)
endfunction()

zan_help(overview --help)
# The command names: the first word of each line indented by two spaces after "commands:".
string(REGEX MATCH "commands:\n(( +[^\n]*\n)+)" block "${overview}")
string(REGEX MATCHALL "(^|\n)  [a-z][a-z-]*" names "${CMAKE_MATCH_1}")
if(NOT names)
  message(FATAL_ERROR "zanhost --help lists no commands")
endif()

set(page ".TH ZANHOST 1 \"\" \"znpcx ${VERSION}\" \"User Commands\"
.nh
.SH NAME
zanhost \\- reference host of the znpcx PCX/DCX driver
.SH SYNOPSIS
.B zanhost
[\\fB\\-q\\fR] [\\fB\\-\\-driver\\fR \\fILIBRARY\\fR] \\fICOMMAND\\fR [\\fIARGS\\fR...]
.br
.B zanhost
\\fICOMMAND\\fR \\fB\\-\\-help\\fR
.br
.B zanhost
\\fB\\-\\-version\\fR
.SH DESCRIPTION
.B zanhost
loads the PCX/DCX driver library by path, fills its entry table and drives the driver through
that table only, as a host toolkit does; it uses the core library for tags and the run-length
codec. Its commands tell what PCX and DCX files hold, take pages out of them and put pages in,
turn pages into PNG, netpbm and TIFF images and images into pages, and check and recover
damaged archives.
")
foreach(topic "Files" "Pages" "Written files")
  zan_topic("${overview}" "${topic}" body)
  zan_roff("${body}" body)
  string(APPEND page ".PP\n${body}\n")
endforeach()

string(APPEND page ".SH COMMANDS\n")
foreach(name ${names})
  string(STRIP "${name}" name)
  zan_help(help ${name} --help)
  # The usage line, then the paragraphs the overview does not already hold.
  string(REGEX MATCH "^usage: zanhost ([^\n]*)" usage "${help}")
  zan_roff("${CMAKE_MATCH_1}" usage)
  string(APPEND page ".SS ${name}\n.B zanhost\n${usage}\n")
  string(REPLACE ";" "\\;" paragraphs "${help}")
  string(REPLACE "\n\n" ";" paragraphs "${paragraphs}")
  foreach(paragraph IN LISTS paragraphs)
    string(STRIP "${paragraph}" stripped)
    string(FIND "${overview}" "${stripped}" at)
    # The pointer to the overview that ends each command's help is the page itself here.
    if(at EQUAL -1 AND NOT stripped MATCHES "^usage: " AND NOT stripped MATCHES "^Files, page lists, written files")
      zan_roff("${stripped}" text)
      string(APPEND page ".PP\n${text}\n")
    endif()
  endforeach()
endforeach()

# Options: "NAME  description" lines, a description's further lines indented; a line without
# the two spaces is a paragraph of its own.
string(APPEND page ".SH OPTIONS\n")
zan_topic("${overview}" "Options" options)
string(REPLACE ";" "\\;" lines "${options}")
string(REPLACE "\n" ";" lines "${lines}")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ][^ ]*( [^ ][^ ]*)*)  +(.*)$")
    zan_roff("${CMAKE_MATCH_1}" tag)
    zan_roff("${CMAKE_MATCH_3}" text)
    string(APPEND page ".TP\n.B ${tag}\n${text}\n")
  elseif(line MATCHES "^ +")
    zan_roff("${line}" text)
    string(APPEND page "${text}\n")
  else()
    zan_roff("${line}" text)
    string(APPEND page ".PP\n${text}\n")
  endif()
endforeach()

zan_topic("${overview}" "Exit status" status)
zan_roff("${status}" status)
string(APPEND page ".SH EXIT STATUS\n${status}\n")

string(APPEND page [=[
.SH ENVIRONMENT
.TP
.B TMPDIR
where the standard input, named \- as an input, is kept while a command runs (/tmp when unset).
.TP
.B ZAN_INTERNET_CACHE_DIR
the folder of the Internet library's cache, through which every URL is read (default:
$XDG_CACHE_HOME/zan\-internet, else $HOME/.cache/zan\-internet).
.TP
.B ZAN_INTERNET_CA_FILE
a PEM file of the authorities trusted for https (default: the system's store).
.TP
.B ZAN_INTERNET_PROTOCOLS
the schemes allowed, as a comma-separated list of http, https and ftp (default: all three).
.TP
.B ZAN_INTERNET_CONNECT_TIMEOUT
seconds to connect (30).
.TP
.B ZAN_INTERNET_LOW_SPEED_LIMIT
.TQ
.B ZAN_INTERNET_LOW_SPEED_TIME
a transfer slower than the limit in bytes per second (1024) for the time in seconds (60) ends.
.TP
.B ZAN_INTERNET_MAX_SIZE
the largest resource read, in bytes (256 MiB).
.TP
.B ZAN_INTERNET_MAX_REDIRECTS
redirects followed (10, at most 10).
.TP
.B ZAN_INTERNET_CACHE_LIMIT
bytes all cache entries may hold together (1 GiB).
.TP
.B ZAN_INTERNET_MIN_FREE
bytes a download leaves free on the cache's file system (64 MiB).
.TP
.B ZAN_INTERNET_DEFAULT_LIFETIME
.TQ
.B ZAN_INTERNET_MIN_LIFETIME
seconds a cached resource stays fresh when its response gives no lifetime (3600), and at least
(60).
.SH FILES
.TP
.B libznpcx.so
the driver, beside the program or in the installed library folder, unless
.B \-\-driver
names another.
.TP
.B .zanhost\-XXXXXX
a file being written, beside its target, until the command succeeds; SIGINT and SIGTERM remove
it.
.SH EXAMPLES
A fax archive to TIFF and back:
.PP
.nf
.RS
for f in archive/*.dcx; do
    zanhost render "$f" 1\- "${f%.dcx}.tif"
done
zanhost make fax.dcx fax.tif
.RE
.fi
.PP
A damaged archive, checked and its pages recovered:
.PP
.nf
.RS
zanhost check \-\-json scans.dcx
zanhost recover scans.dcx recovered.dcx
.RE
.fi
.PP
Pages 2 to 4 as PNG images, and page 3 as a PCX file:
.PP
.nf
.RS
zanhost render scans.dcx 2\-4 'page\-%d.png'
zanhost extract scans.dcx 3 page3.pcx
.RE
.fi
.SH SEE ALSO
.BR convert (1),
.BR pcxtoppm (1),
.BR ppmtopcx (1),
.BR tiffcp (1),
.BR tiffinfo (1)
]=])
file(WRITE ${OUT} "${page}")
