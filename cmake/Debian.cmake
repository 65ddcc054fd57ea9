# The Debian package (`make deb`, cpack -G DEB in the build tree):
# tarvolin_<version>_<arch>.deb in packages/ of the build tree, holding what
# `cmake --install` installs under /usr: the command and its manual pages, the
# host library and both plug-ins in /usr/lib (found through $ORIGIN run
# paths), headers, the CMake and pkg-config files, the Python package in the
# system Python's dist-packages, and the HTML manual when it was built first.
# Its version is the project's; the libraries it needs are found by
# dpkg-shlibdeps, the Python ones named here.
set(TARVOLIN_DEB_MAINTAINER "The tarvolin developers <tarvolin@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvolin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "lattice filter in simulated finite-precision arithmetic")
set(CPACK_PACKAGE_DESCRIPTION
    "tarvolin runs an M-stage lattice filter with every product and sum through a
quantizer of a chosen number format (fixed point, floating point of any word,
exact), so that the result is what hardware with those formats would compute.
It holds the tarvolin command, the tarvolin Python package for NumPy, the
host library and the lattice plug-ins with their headers, CMake and pkg-config
files, manual pages and the HTML manual.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TARVOLIN_DEB_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The host library is the package's own: dpkg-shlibdeps looks for it among the
# files being packaged, and the package says which versions it provides.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CMAKE_CURRENT_BINARY_DIR}/_CPack_Packages/Linux/DEB/tarvolin-${PROJECT_VERSION}-Linux/usr/${CMAKE_INSTALL_LIBDIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# ldconfig runs when the package's libraries come or go (CPack's maintainer
# scripts call it too; the trigger is what Debian asks for).
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/debian/triggers CONTENT "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/triggers)
# dpkg-shlibdeps finds the libraries the binaries link (libmpfr6, libsndfile1,
# the C and C++ runtimes); GMP, under MPFR, is named too, and the development
# files that pkg-config --cflags tarvolin-host looks for are suggested.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgmp10")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libmpfr-dev, libgmp-dev")
if(TARGET tarvolin_python)
    # The extension is built for this one interpreter's ABI: its minor version.
    execute_process(COMMAND ${Python3_EXECUTABLE} -c
        "import sys; print(f'{sys.version_info[0]}.{sys.version_info[1]};{sys.version_info[0]}.{sys.version_info[1] + 1}')"
        OUTPUT_VARIABLE python_versions OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    list(GET python_versions 0 python_this)
    list(GET python_versions 1 python_next)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS
        ", python3 (>= ${python_this}~), python3 (<< ${python_next}), python3-numpy")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-distributed, python3-matplotlib")
endif()

# What Debian asks of every package: its copyright, and a changelog of the
# package itself (one entry, of this version, dated by SOURCE_DATE_EPOCH when
# it is set so that the package can be rebuilt bit for bit).
find_program(TARVOLIN_GZIP gzip REQUIRED)
string(TIMESTAMP TARVOLIN_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog CONTENT
"tarvolin (${PROJECT_VERSION}) unstable; urgency=medium

  * tarvolin ${PROJECT_VERSION}, built from its sources with CPack.

 -- ${TARVOLIN_DEB_MAINTAINER}  ${TARVOLIN_DEB_DATE}
")
execute_process(COMMAND ${TARVOLIN_GZIP} -9nf ${PROJECT_BINARY_DIR}/debian/changelog
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot compress the package's changelog")
endif()
install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
