# cmake -P script: install BUILD_DIR into WORK_DIR/prefix, then build and run
# CONSUMER_DIR's program against it, once through find_package and once through
# pkg-config.
include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(header tarvolin/platform/plugin.h tarvolin/host/loader.h tarvolin/host/quantizer_spec.h
        tarvolin/version.h)
    if(NOT EXISTS ${prefix}/include/${header})
        message(FATAL_ERROR "${header} is not installed")
    endif()
endforeach()

# find_package(tarvolin) against the installed tree alone.
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
    -DEXPECTED_VERSION=${VERSION})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${WORK_DIR}/consumer/consumer)
message(STATUS "find_package: ${output}")

# pkg-config, as a build without CMake would use it.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
run(${PKG_CONFIG} --modversion tarvolin-host)
string(STRIP "${output}" modversion)
if(NOT modversion STREQUAL VERSION)
    message(FATAL_ERROR "pkg-config says version ${modversion}, the project ${VERSION}")
endif()
run(${PKG_CONFIG} --cflags --libs tarvolin-host)
separate_arguments(flags UNIX_COMMAND "${output}")
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS} ${LINKER_FLAGS}")
run(${CXX} -std=c++20 ${cxx_flags} "-DEXPECTED_VERSION=\"${VERSION}\""
    ${CONSUMER_DIR}/consumer.cpp ${flags} -Wl,-rpath,${prefix}/${LIBDIR}
    -o ${WORK_DIR}/pkg-config-consumer)
run(${WORK_DIR}/pkg-config-consumer)
message(STATUS "pkg-config: ${output}")

# The installed Python package finds the installed host and plug-in. An
# instrumented build's extension needs the sanitizer runtimes preloaded into the
# interpreter, which the Python tests of the build tree do; here it is left out.
if(PYTHON AND NOT CXX_FLAGS MATCHES "-fsanitize")
    set(ENV{PYTHONPATH} ${prefix}/${PYTHON_DIR})
    run(${PYTHON} -c "import tarvolin, sys\n\
assert tarvolin.__version__ == '${VERSION}', tarvolin.__version__\n\
assert tarvolin._core.__file__.startswith('${prefix}/'), tarvolin._core.__file__\n\
run = tarvolin.lattice([0.5], [1.0, 0.0, 0.0], product='q15')\n\
assert list(run.y) == [1.0, 0.5, 0.0], run.y\n\
print(tarvolin.__version__, list(run.y))")
    message(STATUS "Python: ${output}")
endif()
