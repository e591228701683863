cmake_minimum_required(VERSION 3.20)
# Writes DEF, forwarding each export of the core library's module definition file
# CORE_DEF ("Name@8" lines) to the same name in zntiffn.dll, which exports it as "Name".
file(STRINGS ${CORE_DEF} lines REGEX "^  [A-Za-z]")
set(out "EXPORTS\n")
foreach(line ${lines})
  string(REGEX REPLACE "^  ([A-Za-z0-9_]+).*$" "\\1" name "${line}")
  string(REGEX REPLACE "^  ([A-Za-z0-9_@]+).*$" "\\1" decorated "${line}")
  string(APPEND out "  ${decorated}=zntiffn.${name}\n")
endforeach()
file(WRITE ${DEF}.new "${out}")
file(COPY_FILE ${DEF}.new ${DEF} ONLY_IF_DIFFERENT)
