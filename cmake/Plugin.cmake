# The plug-ins, one library per lattice structure from the same plugin/ sources:
# libtarvolin.so (the analysis lattice) and libtarvolin-synthesis.so. Each
# exports plgFunction alone and sees the host only through platform/. Its
# include path holds nothing else but plugin/ and the kernel units made for it,
# so the compiler refuses any other include.
set(TARVOLIN_PLUGIN_DIR ${PROJECT_SOURCE_DIR}/plugin)

# tarvolin_plugin(<target> <structure> <output name>): the plug-in of one
# structure (a steps::Structure enumerator), its kernels one unit each
# (plugin/kernels/kernel_instances.h): for every variant, the inline kernels of
# the double and two-word families, those of the integer codes for each
# rounding (RoundingMode's, then the one that looks rules up), and the general
# path. Each unit is made from kernel_unit.cpp.in; the declarations of them
# all, which keep every other unit from compiling them, from the same list.
# Every kernel walks the library's structure.
function(tarvolin_plugin target structure output_name)
    set(kernel_dir ${PROJECT_BINARY_DIR}/plugin/${structure})
    set(units)
    set(declarations)
    foreach(variant IN ITEMS A B C D E)
        set(kernels)
        foreach(rounding IN ITEMS nearestAway nearestEven floor ceil zero any)
            if(rounding STREQUAL "any")
                set(code "fast::anyRounding")
            else()
                set(code "static_cast<int>(RoundingMode::${rounding})")
            endif()
            list(APPEND kernels
                 "fixedCode_${rounding}=TARVOLIN_FIXED_CODE_KERNELS(${code}, Variant${variant})")
        endforeach()
        foreach(family IN ITEMS doubles wide)
            list(APPEND kernels "${family}=TARVOLIN_INLINE_KERNELS(${family}, Variant${variant})")
        endforeach()
        list(APPEND kernels "general=TARVOLIN_GENERAL_PATH(Variant${variant})")
        foreach(kernel IN LISTS kernels)
            string(REGEX REPLACE "=.*" "" name "${kernel}")
            string(REGEX REPLACE "^[^=]*=" "" TARVOLIN_KERNEL_INSTANCE "${kernel}")
            set(unit ${kernel_dir}/kernels/${name}_${variant}.cpp)
            configure_file(${TARVOLIN_PLUGIN_DIR}/kernels/kernel_unit.cpp.in ${unit} @ONLY)
            list(APPEND units ${unit})
            string(APPEND declarations "extern ${TARVOLIN_KERNEL_INSTANCE};\n")
        endforeach()
    endforeach()
    file(CONFIGURE OUTPUT ${kernel_dir}/kernels/kernel_declarations.inc
         CONTENT "${declarations}")

    add_library(${target} SHARED
        ${TARVOLIN_PLUGIN_DIR}/gateway/plg_function.cpp
        ${TARVOLIN_PLUGIN_DIR}/gateway/variants.cpp
        ${TARVOLIN_PLUGIN_DIR}/arith/quantizers.cpp
        ${units})
    set_target_properties(${target} PROPERTIES
        OUTPUT_NAME ${output_name}
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    target_include_directories(${target} PRIVATE ${TARVOLIN_PLUGIN_DIR} ${kernel_dir})
    target_compile_definitions(${target} PRIVATE TARVOLIN_LATTICE_STRUCTURE=${structure})
    target_link_libraries(${target} PRIVATE tarvolin_platform $<LINK_ONLY:tarvolin_host>)
    target_link_options(${target} PRIVATE
        -Wl,--version-script=${TARVOLIN_PLUGIN_DIR}/exports.map -Wl,--no-undefined)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${TARVOLIN_PLUGIN_DIR}/exports.map)
    # Every quantized operation calls into the host library: through the GOT,
    # with no PLT stub in between.
    target_compile_options(${target} PRIVATE -fno-plt)
    tarvolin_warnings(${target})
endfunction()

tarvolin_plugin(tarvolin analysis tarvolin)
add_library(tarvolin::plugin ALIAS tarvolin)
set_target_properties(tarvolin PROPERTIES EXPORT_NAME plugin)

tarvolin_plugin(tarvolin_synthesis synthesis tarvolin-synthesis)
add_library(tarvolin::synthesis-plugin ALIAS tarvolin_synthesis)
set_target_properties(tarvolin_synthesis PROPERTIES EXPORT_NAME synthesis-plugin)
