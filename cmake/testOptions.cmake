# KOVRA_BUILD_TESTS and KOVRA_BUILD_BENCHMARKS: on by default only when this is
# the top-level project, so a project that adds this one as a subdirectory does
# not build (or need) its tests. A default that cannot be met, GoogleTest or
# Google Benchmark missing, turns the option off with a message: the library,
# the tools and the examples still build. An option set on the command line
# is a request: without the framework the configure fails and says what to
# install.

function(kovra_test_option name description package label found_variable install_hint)
  if(DEFINED CACHE{${name}})
    set(asked TRUE)
  else()
    set(asked FALSE)
  endif()
  option(${name} "${description}" ${PROJECT_IS_TOP_LEVEL})
  if(NOT ${name} OR WIN32)
    return()  # Windows builds GoogleTest from its sources (tests/win32)
  endif()
  find_package(${package} QUIET)
  if(${found_variable})
    return()
  endif()
  if(asked)
    message(FATAL_ERROR "${name} is ON but ${label} was not found: install ${install_hint}, "
                        "or configure with -D${name}=OFF")
  endif()
  message(STATUS "${label} not found: ${name} is OFF (install ${install_hint}, then configure "
                 "with -D${name}=ON)")
  set(${name} OFF CACHE BOOL "${description}" FORCE)
endfunction()

kovra_test_option(KOVRA_BUILD_TESTS "Build the test suite" GTest GoogleTest GTest_FOUND "libgtest-dev libgmock-dev")
kovra_test_option(KOVRA_BUILD_BENCHMARKS "Build the benchmarks" benchmark "Google Benchmark" benchmark_FOUND "libbenchmark-dev")
