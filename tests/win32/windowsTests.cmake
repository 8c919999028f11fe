# The Windows test build (cross-built with MinGW-w64, run under Wine): GoogleTest
# built from source, the test programs that need POSIX-only machinery left out,
# and the native simulator program that the tests reach over loopback, started
# and stopped by a CTest fixture.

# The test programs (and GoogleTest) are built without optimisation: under
# the cross compiler they take most of the build's time otherwise, and they
# test the library's objects, which keep the build type's flags.
add_compile_options(-O0)

# GoogleTest from the sources of Debian's googletest package, offline.
include(FetchContent)
set(KOVRA_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build the Windows tests with")
FetchContent_Declare(googletest SOURCE_DIR ${KOVRA_GOOGLETEST_SOURCE})
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
# GoogleTest's own Windows threading, not winpthreads.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
FetchContent_MakeAvailable(googletest)

# The main thread gets the stack it has on Linux (8 MiB, not MinGW's 2 MiB):
# some cases keep a whole streamer, with its work areas, on the stack.
add_link_options(-Wl,--stack,8388608)

# Test programs that need what only POSIX has. Everything else runs as a
# Windows program: a new test file that includes POSIX-only headers belongs in
# this list (or keeps those parts under #if !defined(_WIN32)).
set(kovra_posix_only_tests
  childProcessTest      # the POSIX child-process launcher
  consoleTest           # pseudo-terminals, ptrace, fork/exec of the tool
  hostProcessSafetyTest # POSIX host processes: signals, pipes, pthread_exit and cancellation
  libraryPinTest        # dlopen / dlclose of the shared object
  simulatorProgramTest  # fork/exec of the simulator program, signals
  simulatorControlTest  # the simulator's control channel, over raw POSIX sockets
  simulatorStreamTest   # the in-process simulator and raw POSIX sockets
  simulatorTest         # the in-process simulator and raw POSIX sockets
  threadPriorityTest    # nice values and scheduling policies of POSIX threads
  unansweredConnectTest # a silent peer made of raw POSIX sockets
  wilReceiveUnlessSetTest  # raw POSIX sockets
  wilTest               # raw POSIX sockets, descriptors (win32/winsockLayerTest.cpp instead)
)
# The fault suites (fault*Test.cpp) need network namespaces, private mounts and
# the simulator program as a child process.
set(kovra_posix_only_test_pattern "^fault")

# Test support that needs what only POSIX has; the programs above use it.
# (The child processes and the raw loopback client under testing/ are POSIX
# only too, and are not built for Windows at all.)
set(kovra_posix_only_support
  networkNamespaces     # network namespaces, ip, nft
  processCounts         # /proc
  privateTmpfs          # a private mount namespace
)

# The support sources of the Windows build.
function(kovra_select_windows_support sources_var)
  set(selected)
  foreach(source ${${sources_var}})
    get_filename_component(name ${source} NAME_WE)
    if(NOT name IN_LIST kovra_posix_only_support)
      list(APPEND selected ${source})
    endif()
  endforeach()
  set(${sources_var} ${selected} PARENT_SCOPE)
endfunction()

# The test sources of the Windows build: the common ones without the POSIX-only
# programs, and the Windows-only ones under win32/.
function(kovra_select_windows_tests sources_var)
  set(selected)
  foreach(source ${${sources_var}})
    get_filename_component(name ${source} NAME_WE)
    if(NOT name IN_LIST kovra_posix_only_tests AND NOT name MATCHES "${kovra_posix_only_test_pattern}")
      list(APPEND selected ${source})
    endif()
  endforeach()
  file(GLOB windows_only CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/win32/*Test.cpp)
  list(APPEND selected ${windows_only})
  set(${sources_var} ${selected} PARENT_SCOPE)
endfunction()

# The native simulator: a Linux build of kovraSimulator, made here unless one
# is named.
set(KOVRA_NATIVE_SIMULATOR "" CACHE FILEPATH "A Linux build of kovraSimulator (empty: built here)")
if(KOVRA_NATIVE_SIMULATOR)
  set(kovra_native_simulator ${KOVRA_NATIVE_SIMULATOR})
else()
  include(ExternalProject)
  set(native_dir ${CMAKE_BINARY_DIR}/nativeSimulator)
  set(kovra_native_simulator ${native_dir}/simulator/kovraSimulator)
  ExternalProject_Add(nativeSimulator
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/nativeSimulator
    BINARY_DIR ${native_dir}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=RelWithDebInfo
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${native_dir} --target kovraSimulator
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON  # its sources are outside its own tree: let its build decide
    BUILD_BYPRODUCTS ${kovra_native_simulator})
endif()

# The control channel's port: fixed when the tree is configured, because CTest
# hands every test its environment before any test runs. Below the Linux
# ephemeral range, so no loopback test elsewhere on the machine is handed it.
if(NOT KOVRA_SIMULATOR_CONTROL_PORT)
  string(RANDOM LENGTH 4 ALPHABET 0123456789 random_digits)
  math(EXPR default_port "20000 + ${random_digits} % 10000")
  set(KOVRA_SIMULATOR_CONTROL_PORT ${default_port} CACHE STRING
      "Loopback port of the native simulator's control channel for the Windows tests")
endif()

set(kovra_simulator_state ${CMAKE_CURRENT_BINARY_DIR}/nativeSimulator)
add_test(NAME nativeSimulatorStart
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/win32/nativeSimulator.sh start ${kovra_native_simulator}
                 ${KOVRA_SIMULATOR_CONTROL_PORT} ${kovra_simulator_state})
add_test(NAME nativeSimulatorStop
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/win32/nativeSimulator.sh stop ${kovra_simulator_state})
set_tests_properties(nativeSimulatorStart PROPERTIES FIXTURES_SETUP kovraNativeSimulator TIMEOUT 30 LABELS loopback)
set_tests_properties(nativeSimulatorStop PROPERTIES FIXTURES_CLEANUP kovraNativeSimulator TIMEOUT 30 LABELS loopback)

# What every discovered Windows test gets: discovery when ctest runs (through
# Wine, so that building needs no Wine), the fixture, and the control address.
set(kovra_discovery_options DISCOVERY_MODE PRE_TEST)
set(kovra_test_properties
  FIXTURES_REQUIRED kovraNativeSimulator
  ENVIRONMENT KOVRA_SIMULATOR_CONTROL=127.0.0.1:${KOVRA_SIMULATOR_CONTROL_PORT})

# The DLL exports exactly the expected names and imports only system DLLs; the
# console tool needs nothing but those and the DLL.
function(kovra_add_windows_binary_checks)
  add_test(NAME exportedSymbols
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DLIBRARY=$<TARGET_FILE:kovraDataStreamer>
                   -DEXPECTED=${PROJECT_SOURCE_DIR}/tcpStreamer/api/exports.list
                   "-DHEADER=${kovra_public_headers}"
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/win32/checkDll.cmake)
  set_tests_properties(exportedSymbols PROPERTIES LABELS unit)
  if(TARGET kovraConsole)
    add_test(NAME consoleImports
             COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DLIBRARY=$<TARGET_FILE:kovraConsole>
                     -DALSO_ALLOWED=kovraDataStreamer.dll -P ${CMAKE_CURRENT_SOURCE_DIR}/win32/checkDll.cmake)
    set_tests_properties(consoleImports PROPERTIES LABELS unit)
  endif()
endfunction()
