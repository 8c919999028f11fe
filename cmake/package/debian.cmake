# The Debian packages, split as Debian's library policy asks (cpack -G DEB in
# a build configured with -DKOVRA_DEBIAN_PACKAGES=ON):
#   libkovradatastreamer1      the shared library, in /usr/lib/<multiarch>
#   libkovradatastreamer-dev   the header, the .so link, pkg-config, CMake package
#   kovra-tools                kovraConsole, kovraSimulator, kovraSpc, manual pages
#   python3-kovra              the Python package, which loads the library package's library
# Each holds its copyright file and the changelog in /usr/share/doc/<package>.
# The binaries are stripped; their dependencies come from dpkg-shlibdeps, and
# the library package carries a shlibs file for the packages built against it.
if(NOT KOVRA_DEBIAN_PACKAGES)
  return()
endif()
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "KOVRA_DEBIAN_PACKAGES: the packages install under /usr, not ${CMAKE_INSTALL_PREFIX} "
                      "(configure without CMAKE_INSTALL_PREFIX)")
endif()
# cpack needs them for the dependencies and the shlibs file; without dpkg-dev
# it would write packages that depend on nothing. Said before the build starts.
find_program(KOVRA_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(KOVRA_FILE file)
find_program(KOVRA_DPKG dpkg)
set(kovra_missing)
if(NOT KOVRA_DPKG_SHLIBDEPS OR NOT KOVRA_DPKG)
  list(APPEND kovra_missing dpkg-dev)
endif()
if(NOT KOVRA_FILE)
  list(APPEND kovra_missing file)
endif()
if(kovra_missing)
  list(JOIN kovra_missing " " kovra_missing)
  message(FATAL_ERROR "KOVRA_DEBIAN_PACKAGES needs: apt-get install ${kovra_missing}")
endif()

set(KOVRA_PACKAGE_MAINTAINER "kovraDataStreamer authors <maintainers@kovradatastreamer.org>" CACHE STRING
    "The Maintainer field of the Debian packages")
set(kovra_library_package libkovradatastreamer${PROJECT_VERSION_MAJOR})
set(kovra_components library dev tools python)
set(kovra_packages ${kovra_library_package} libkovradatastreamer-dev kovra-tools python3-kovra)

# The copyright file and the changelog (compressed, as Debian ships it) of
# every package.
set(kovra_changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${kovra_changelog}
                   COMMAND ${KOVRA_GZIP} -9nc ${CMAKE_CURRENT_LIST_DIR}/changelog > ${kovra_changelog}
                   DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog VERBATIM)
add_custom_target(kovraChangelog ALL DEPENDS ${kovra_changelog})
foreach(component package IN ZIP_LISTS kovra_components kovra_packages)
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${kovra_changelog}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()
# The one lintian override, with its reason inside.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${kovra_library_package}.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${kovra_library_package} COMPONENT library)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libkovradatastreamer-dev
        COMPONENT dev)

set(CPACK_PACKAGE_NAME kovradatastreamer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "kovraDataStreamer")
set(CPACK_PACKAGE_CONTACT "${KOVRA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${kovra_components})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The library package's shlibs file: a package built against 1.x needs at
# least this version of it.
# (Only that package holds a shared library.) Its triggers file has the
# loader's cache brought up to date.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/triggers)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# dpkg-shlibdeps finds the library of this build for the programs; the
# dependency on its package is named here, the same version.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/tcpStreamer)
set(kovra_exact_library "${kovra_library_package} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${kovra_exact_library}")
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${kovra_exact_library}")
# Pure Python: one package for every architecture, which finds the library
# of the library package through the system's loader.
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3:any, ${kovra_library_package} (>= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-numpy")

set(kovra_about "kovraDataStreamer acquires interferograms from a Kovra FTIR spectrometer
over TCP: it opens the connection to the instrument, runs calibration scans
and continuous acquisitions, hands every interferogram to the host
application and can stream them into an SPC multifile.")
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION "acquisition of interferograms from a Kovra FTIR spectrometer
${kovra_about}
This package holds the shared library.")
set(CPACK_COMPONENT_DEV_DESCRIPTION "acquisition from a Kovra FTIR spectrometer (development files)
${kovra_about}
This package holds what a host is built with: the C header, the link to the
shared library, the pkg-config file and the CMake package.")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "acquisition tool, SPC viewer and simulator for Kovra spectrometers
${kovra_about}
This package holds kovraConsole, which acquires from the command line,
kovraSpc, which shows what an SPC file holds, and kovraSimulator, which plays
an instrument for tests.")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "acquisition from a Kovra FTIR spectrometer (Python 3)
${kovra_about}
This package holds the Python package kovra.")
include(CPack)
