# Installing the headers, the host library and the plug-in as a package: a CMake
# config (tarvolinConfig.cmake with its version file), a pkg-config file for
# the host library and one for the whole, tarvolin.pc, which names the plug-ins.
include(CMakePackageConfigHelpers)

set(TARVOLIN_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tarvolin
    CACHE STRING "Where `cmake --install` puts tarvolinConfig.cmake, relative to the prefix")

install(DIRECTORY
    ${PROJECT_SOURCE_DIR}/platform/include/
    ${PROJECT_SOURCE_DIR}/host/include/
    ${TARVOLIN_GENERATED_INCLUDE_DIR}/
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    FILES_MATCHING PATTERN "*.h")

install(TARGETS tarvolin_platform tarvolin_host tarvolin tarvolin_synthesis
    EXPORT tarvolinTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT tarvolinTargets
    NAMESPACE tarvolin::
    DESTINATION ${TARVOLIN_CMAKE_INSTALL_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/tarvolinConfig.cmake.in
    ${PROJECT_BINARY_DIR}/tarvolinConfig.cmake
    INSTALL_DESTINATION ${TARVOLIN_CMAKE_INSTALL_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tarvolinConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/tarvolinConfig.cmake
    ${PROJECT_BINARY_DIR}/tarvolinConfigVersion.cmake
    DESTINATION ${TARVOLIN_CMAKE_INSTALL_DIR})

# The pkg-config file names its prefix relative to itself, so the installed tree
# may be moved or installed with --prefix.
file(RELATIVE_PATH TARVOLIN_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" TARVOLIN_PC_TO_PREFIX "${TARVOLIN_PC_TO_PREFIX}")
foreach(pc IN ITEMS tarvolin-host tarvolin)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
