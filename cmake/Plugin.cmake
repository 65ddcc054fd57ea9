# The plug-in, libtarvolin.so, from plugin/: it exports plgFunction alone and
# sees the host only through platform/. Its include path holds nothing else but
# its own directory, so the compiler refuses any other include.
set(TARVOLIN_PLUGIN_DIR ${PROJECT_SOURCE_DIR}/plugin)
add_library(tarvolin SHARED
    ${TARVOLIN_PLUGIN_DIR}/gateway/plg_function.cpp
    ${TARVOLIN_PLUGIN_DIR}/gateway/variants.cpp
    ${TARVOLIN_PLUGIN_DIR}/arith/quantizers.cpp)
add_library(tarvolin::plugin ALIAS tarvolin)
set_target_properties(tarvolin PROPERTIES
    EXPORT_NAME plugin
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(tarvolin PRIVATE ${TARVOLIN_PLUGIN_DIR})
target_link_libraries(tarvolin PRIVATE tarvolin_platform $<LINK_ONLY:tarvolin_host>)
target_link_options(tarvolin PRIVATE
    -Wl,--version-script=${TARVOLIN_PLUGIN_DIR}/exports.map -Wl,--no-undefined)
set_property(TARGET tarvolin APPEND PROPERTY LINK_DEPENDS ${TARVOLIN_PLUGIN_DIR}/exports.map)
# Every quantized operation calls into the host library: through the GOT, with
# no PLT stub in between.
target_compile_options(tarvolin PRIVATE -fno-plt)
tarvolin_warnings(tarvolin)
