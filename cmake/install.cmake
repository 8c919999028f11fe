# What `cmake --install` puts into a prefix, in the components of the Debian
# packages (cmake/package/debian.cmake): "library" (the shared library with its
# version), "dev" (the public headers, the link for building hosts, a
# pkg-config file, a CMake package: find_package(kovraDataStreamer 1.0 CONFIG)
# gives kovra::dataStreamer, and the README), "tools" (the programs and their
# manual pages) and "python" (the Python package, python/CMakeLists.txt).
# A plain `cmake --install` installs them all.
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
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT dev
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
# Every public header of include/.
file(GLOB kovra_public_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/*.h)
install(FILES ${kovra_public_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

# The programs that load the library find the one of their own prefix,
# wherever it was installed (a RUNPATH relative to the program). A system
# prefix needs none: the loader searches its library folder, and Debian's
# policy allows no RUNPATH there.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(kovra_relative_rpath_default OFF)
else()
  set(kovra_relative_rpath_default ON)
endif()
option(KOVRA_INSTALL_RPATH "Installed programs find the library of their own prefix (a relative RUNPATH)"
       ${kovra_relative_rpath_default})
if(NOT WIN32 AND KOVRA_INSTALL_RPATH)
  file(RELATIVE_PATH kovra_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
  foreach(program kovraConsole)
    if(TARGET ${program})
      set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/${kovra_bin_to_lib}")
    endif()
  endforeach()
endif()
foreach(program kovraConsole kovraSimulator)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  endif()
endforeach()

# The manual pages of the programs, compressed as Debian installs them (man
# reads them either way).
if(NOT WIN32)
  find_program(KOVRA_GZIP gzip)
  set(kovra_manual_pages)
  foreach(page kovraConsole.1 kovraSimulator.1 kovraSpc.1)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${compressed}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
                       COMMAND ${KOVRA_GZIP} -9nc ${PROJECT_SOURCE_DIR}/docs/man/${page} > ${compressed}
                       DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${page} VERBATIM)
    list(APPEND kovra_manual_pages ${compressed})
  endforeach()
  add_custom_target(kovraManualPages ALL DEPENDS ${kovra_manual_pages})
  install(FILES ${kovra_manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
endif()

install(EXPORT kovraDataStreamerTargets NAMESPACE kovra:: DESTINATION ${kovra_cmake_dir} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/package/kovraDataStreamerConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/kovraDataStreamerConfig.cmake
                              INSTALL_DESTINATION ${kovra_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/kovraDataStreamerConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kovraDataStreamerConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/kovraDataStreamerConfigVersion.cmake
        DESTINATION ${kovra_cmake_dir} COMPONENT dev)

# pkg-config: plain paths under the prefix that the install goes to
# (`cmake --install --prefix` or the package's /usr), written when the install
# runs, since only then is that prefix known. The prefix is left for then. The
# file is written straight into the destination: installs into several
# prefixes at once from one build (the install cases run side by side) must
# not share a file in the build tree, or one prefix gets another's paths.
set(kovra_pc_prefix "@kovra_pc_prefix@")
configure_file(${CMAKE_CURRENT_LIST_DIR}/package/kovraDataStreamer.pc.in
               ${CMAKE_CURRENT_BINARY_DIR}/kovraDataStreamer.pc.prefix @ONLY)
install(CODE "set(kovra_pc_prefix \"\${CMAKE_INSTALL_PREFIX}\")
              set(kovra_pc_file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/kovraDataStreamer.pc\")
              message(STATUS \"Installing: \${kovra_pc_file}\")
              configure_file(\"${CMAKE_CURRENT_BINARY_DIR}/kovraDataStreamer.pc.prefix\" \"\${kovra_pc_file}\" @ONLY)
              list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${kovra_pc_file}\")"
        COMPONENT dev)

if(NOT KOVRA_DEBIAN_PACKAGES)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${kovra_doc_dir}
          COMPONENT dev)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/package/debian.cmake)
