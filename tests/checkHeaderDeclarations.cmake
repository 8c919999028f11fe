# Included by the export checks (checkExports.cmake, win32/checkDll.cmake)
# with HEADER (the public headers, separated by ";") and expected (the sorted
# export list): the functions the headers declare with KOVRA_API must be
# exactly the listed ones. A function declared but not listed would be hidden
# by the version script made from the list (and on Windows exported all the
# same); one listed but not declared is no part of the interface a host can call.
set(declared)
foreach(header ${HEADER})
  file(STRINGS ${header} declarations REGEX "^KOVRA_API ")
  foreach(line ${declarations})
    if(line MATCHES "^KOVRA_API [^(]*[ *]([A-Za-z_][A-Za-z0-9_]*)\\(")
      list(APPEND declared ${CMAKE_MATCH_1})
    endif()
  endforeach()
endforeach()
list(SORT declared)
if(NOT declared STREQUAL expected)
  message(FATAL_ERROR "the headers' KOVRA_API functions differ from the export list\n"
                      "  list:   ${expected}\n  header: ${declared}")
endif()
message(STATUS "the headers declare the listed functions")
