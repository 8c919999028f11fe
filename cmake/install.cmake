# What `cmake --install` puts into a prefix, and the Debian package of the
# same (cpack -G DEB): the shared library with its version, the public headers,
# a pkg-config file, a CMake package (find_package(kovraDataStreamer 1.0 CONFIG)
# gives kovra::dataStreamer), the programs and the README. The Python package
# and kovraSpc bring install rules of their own.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# libkovraDataStreamer.so.1.0.0, its SONAME libkovraDataStreamer.so.1 (a host
# built against 1.x loads any later 1.y), and the link libkovraDataStreamer.so
# for building hosts. Windows keeps kovraDataStreamer.dll as its name, with the
# import library kovraDataStreamer.dll.a beside the build for linking.
set_target_properties(kovraDataStreamer PROPERTIES EXPORT_NAME dataStreamer)
if(NOT WIN32)
  set_target_properties(kovraDataStreamer PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
endif()
# The same name for a project that builds this one inside its own tree.
add_library(kovra::dataStreamer ALIAS kovraDataStreamer)

# The version a host compiles against and the one the library reports are
# the header's; the project's version must be the same.
file(STRINGS ${PROJECT_SOURCE_DIR}/include/kovraDataStreamer.h kovra_version_lines
     REGEX "^#define KOVRA_VERSION_(MAJOR|MINOR|PATCH) [0-9]+$")
set(kovra_header_version)
foreach(part MAJOR MINOR PATCH)
  foreach(line ${kovra_version_lines})
    if(line MATCHES "^#define KOVRA_VERSION_${part} ([0-9]+)$")
      list(APPEND kovra_header_version ${CMAKE_MATCH_1})
    endif()
  endforeach()
endforeach()
list(JOIN kovra_header_version "." kovra_header_version)
if(NOT kovra_header_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "include/kovraDataStreamer.h says version ${kovra_header_version}, "
                      "the project ${PROJECT_VERSION}: change both together")
endif()

set(kovra_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/kovraDataStreamer)
set(kovra_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/kovraDataStreamer)

install(TARGETS kovraDataStreamer EXPORT kovraDataStreamerTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# Both public headers, side by side: the acquisition's and the spectra's.
install(FILES ${PROJECT_SOURCE_DIR}/include/kovraDataStreamer.h ${PROJECT_SOURCE_DIR}/include/kovraSpectrum.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The programs that load the library find the one of their own prefix,
# wherever it was installed.
if(NOT WIN32)
  file(RELATIVE_PATH kovra_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
  foreach(program kovraConsole)
    if(TARGET ${program})
      set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/${kovra_bin_to_lib}")
    endif()
  endforeach()
endif()
foreach(program kovraConsole kovraSimulator)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(EXPORT kovraDataStreamerTargets NAMESPACE kovra:: DESTINATION ${kovra_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/package/kovraDataStreamerConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/kovraDataStreamerConfig.cmake
                              INSTALL_DESTINATION ${kovra_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/kovraDataStreamerConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kovraDataStreamerConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/kovraDataStreamerConfigVersion.cmake
        DESTINATION ${kovra_cmake_dir})

# pkg-config: the prefix is found from the file's own place, so the file is
# right in whatever prefix `cmake --install --prefix` or the package chose.
file(RELATIVE_PATH kovra_pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" kovra_pc_to_prefix "${kovra_pc_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/package/kovraDataStreamer.pc.in
               ${CMAKE_CURRENT_BINARY_DIR}/kovraDataStreamer.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kovraDataStreamer.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${kovra_doc_dir})

include(${CMAKE_CURRENT_LIST_DIR}/package/debian.cmake)
