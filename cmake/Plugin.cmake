# The plug-in, libtarvolin.so, from plugin/: it exports plgFunction alone and
# sees the host only through platform/. Its include path holds nothing else but
# its own directory and the kernel units made from it, so the compiler refuses
# any other include.
set(TARVOLIN_PLUGIN_DIR ${PROJECT_SOURCE_DIR}/plugin)

# The kernels, one unit each (plugin/kernels/kernel_instances.h): for every
# variant, the inline kernels of the double and two-word families, those of
# the integer codes for each rounding (RoundingMode's, then the one that
# looks rules up), and the general path. Each unit is made from
# kernel_unit.cpp.in; the declarations of them all, which keep every other unit
# from compiling them, from the same list.
set(TARVOLIN_KERNEL_DIR ${PROJECT_BINARY_DIR}/plugin)
set(TARVOLIN_KERNEL_UNITS)
set(TARVOLIN_KERNEL_DECLARATIONS)
foreach(variant IN ITEMS A B C D E)
    set(kernels)
    foreach(rounding IN ITEMS nearestAway nearestEven floor ceil zero any)
        if(rounding STREQUAL "any")
            set(code "fast::anyRounding")
        else()
            set(code "static_cast<int>(RoundingMode::${rounding})")
        endif()
        list(APPEND kernels "fixedCode_${rounding}=TARVOLIN_FIXED_CODE_KERNELS(${code}, Variant${variant})")
    endforeach()
    foreach(family IN ITEMS doubles wide)
        list(APPEND kernels "${family}=TARVOLIN_INLINE_KERNELS(${family}, Variant${variant})")
    endforeach()
    list(APPEND kernels "general=TARVOLIN_GENERAL_PATH(Variant${variant})")
    foreach(kernel IN LISTS kernels)
        string(REGEX REPLACE "=.*" "" name "${kernel}")
        string(REGEX REPLACE "^[^=]*=" "" TARVOLIN_KERNEL_INSTANCE "${kernel}")
        set(unit ${TARVOLIN_KERNEL_DIR}/kernels/${name}_${variant}.cpp)
        configure_file(${TARVOLIN_PLUGIN_DIR}/kernels/kernel_unit.cpp.in ${unit} @ONLY)
        list(APPEND TARVOLIN_KERNEL_UNITS ${unit})
        string(APPEND TARVOLIN_KERNEL_DECLARATIONS "extern ${TARVOLIN_KERNEL_INSTANCE};\n")
    endforeach()
endforeach()
file(CONFIGURE OUTPUT ${TARVOLIN_KERNEL_DIR}/kernels/kernel_declarations.inc
     CONTENT "${TARVOLIN_KERNEL_DECLARATIONS}")

add_library(tarvolin SHARED
    ${TARVOLIN_PLUGIN_DIR}/gateway/plg_function.cpp
    ${TARVOLIN_PLUGIN_DIR}/gateway/variants.cpp
    ${TARVOLIN_PLUGIN_DIR}/arith/quantizers.cpp
    ${TARVOLIN_KERNEL_UNITS})
add_library(tarvolin::plugin ALIAS tarvolin)
set_target_properties(tarvolin PROPERTIES
    EXPORT_NAME plugin
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(tarvolin PRIVATE ${TARVOLIN_PLUGIN_DIR} ${TARVOLIN_KERNEL_DIR})
target_link_libraries(tarvolin PRIVATE tarvolin_platform $<LINK_ONLY:tarvolin_host>)
target_link_options(tarvolin PRIVATE
    -Wl,--version-script=${TARVOLIN_PLUGIN_DIR}/exports.map -Wl,--no-undefined)
set_property(TARGET tarvolin APPEND PROPERTY LINK_DEPENDS ${TARVOLIN_PLUGIN_DIR}/exports.map)
# Every quantized operation calls into the host library: through the GOT, with
# no PLT stub in between.
target_compile_options(tarvolin PRIVATE -fno-plt)
tarvolin_warnings(tarvolin)
