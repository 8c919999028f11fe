# Compares the dynamic symbols that LIBRARY defines with the export list
# EXPECTED, and (with HEADER, the public headers separated by ";") the
# functions they declare with KOVRA_API with the same list
# (checkHeaderDeclarations.cmake).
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
  include(${CMAKE_CURRENT_LIST_DIR}/checkHeaderDeclarations.cmake)
endif()
