# Compares the dynamic symbols that LIBRARY defines with the export list
# EXPECTED, and (with HEADER) the functions the public header declares with
# KOVRA_API with the same list: a function declared but not listed would be
# hidden by the version script made from the list, one listed but not declared
# is no part of the interface a host can call.
execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE table RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${table}")
set(actual)
foreach(line ${lines})
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
    list(APPEND actual ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT actual)
file(STRINGS ${EXPECTED} expected)
list(SORT expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "exported symbols differ\n  expected: ${expected}\n  actual:   ${actual}")
endif()
message(STATUS "exports match: ${actual}")

if(DEFINED HEADER)
  file(STRINGS ${HEADER} declarations REGEX "^KOVRA_API ")
  set(declared)
  foreach(line ${declarations})
    if(line MATCHES "^KOVRA_API [^(]*[ *]([A-Za-z_][A-Za-z0-9_]*)\\(")
      list(APPEND declared ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(SORT declared)
  if(NOT declared STREQUAL expected)
    message(FATAL_ERROR "the header's KOVRA_API functions differ from the export list\n"
                        "  list:   ${expected}\n  header: ${declared}")
  endif()
  message(STATUS "the header declares the listed functions")
endif()
