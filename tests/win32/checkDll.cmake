cmake_minimum_required(VERSION 3.25)
# Checks a Windows binary's tables with the target's objdump:
#   -DOBJDUMP=... -DLIBRARY=<dll or exe> [-DEXPECTED=<names, one a line> [-DHEADER=<headers;...>]]
#   [-DALSO_ALLOWED=<dll;...>]
# With EXPECTED, the exported names must be exactly those (undecorated: no
# "@n" of stdcall, no C++ names), and with HEADER also the functions that the
# public headers declare. Every imported DLL must be one that Windows
# ships (or one of ALSO_ALLOWED): the compiler's runtime is linked in.
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE table RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${table}")

set(exported)
set(imported)
set(in_names FALSE)
foreach(line ${lines})
  if(line MATCHES "DLL Name: (.+)$")
    string(STRIP "${CMAKE_MATCH_1}" dll)
    list(APPEND imported ${dll})
  elseif(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(in_names TRUE)
  elseif(in_names AND line MATCHES "^\t\\[ *[0-9]+\\] (.+)$")
    list(APPEND exported ${CMAKE_MATCH_1})
  elseif(in_names AND NOT line MATCHES "^\t")
    set(in_names FALSE)
  endif()
endforeach()

if(DEFINED EXPECTED)
  file(STRINGS ${EXPECTED} expected)
  list(SORT expected)
  list(SORT exported)
  if(NOT exported STREQUAL expected)
    message(FATAL_ERROR "exported names differ\n  expected: ${expected}\n  actual:   ${exported}")
  endif()
  message(STATUS "exports match: ${exported}")
  if(DEFINED HEADER)
    include(${CMAKE_CURRENT_LIST_DIR}/../checkHeaderDeclarations.cmake)
  endif()
endif()

# DLLs of Windows itself (lower case).
set(system_dlls kernel32.dll msvcrt.dll ws2_32.dll advapi32.dll user32.dll ntdll.dll shell32.dll ole32.dll
                bcrypt.dll)
foreach(dll ${ALSO_ALLOWED})
  string(TOLOWER ${dll} lower)
  list(APPEND system_dlls ${lower})
endforeach()
set(foreign)
foreach(dll ${imported})
  string(TOLOWER ${dll} lower)
  if(NOT lower IN_LIST system_dlls AND NOT lower MATCHES "^api-ms-win-")
    list(APPEND foreign ${dll})
  endif()
endforeach()
if(foreign)
  message(FATAL_ERROR "${LIBRARY} needs DLLs that Windows does not ship: ${foreign} (imports: ${imported})")
endif()
message(STATUS "imports: ${imported}")
