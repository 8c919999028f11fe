# cpack -G DEB in the build folder: a Debian package of what the install rules
# put into the prefix, installed under /usr. The dependencies are those of the
# binaries it holds, as dpkg-shlibdeps finds them (the C and C++ runtimes).
set(CPACK_PACKAGE_NAME kovradatastreamer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "kovraDataStreamer")
set(CPACK_PACKAGE_CONTACT "kovraDataStreamer developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Acquisition of interferograms from a Kovra FTIR spectrometer over TCP")
set(CPACK_PACKAGE_DESCRIPTION
    "The shared library a host application loads to acquire interferograms from a Kovra FTIR spectrometer
over TCP, with its C header, pkg-config file and CMake package, the Python package kovra, the console
acquisition tool kovraConsole, the SPC viewer kovraSpc and the instrument simulator kovraSimulator.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Python package runs on Debian's python3 and fills numpy arrays when
# numpy is there; the library and the programs need neither.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3, python3-numpy")
set(CPACK_STRIP_FILES OFF)
include(CPack)
