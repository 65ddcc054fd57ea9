add_library(tarvolin SHARED)
set_target_properties(tarvolin PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(tarvolin PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
# The plug-in sees the host only through platform/.
target_link_libraries(tarvolin PRIVATE tarvolin_platform $<LINK_ONLY:tarvolin_host>)
target_link_options(tarvolin PRIVATE
    -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/gateway/exports.map -Wl,--no-undefined)
set_property(TARGET tarvolin APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gateway/exports.map)
tarvolin_warnings(tarvolin)
add_subdirectory(gateway)
add_subdirectory(arith)
add_subdirectory(lattice)
install(TARGETS tarvolin LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
