# cmake -P script: configure SOURCE_DIR in WORK_DIR without the command
# (-DTARVOLIN_BUILD_CLI=OFF), build the host library, the plug-in, the tests of
# runs and sweeps and, when PYTHON is set, the Python module; run those tests
# and check that the module holds no code of the command.
include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

set(python OFF)
set(targets tarvolin tarvolin_runs_tests)
if(PYTHON)
    set(python ON)
    list(APPEND targets tarvolin_python)
endif()

file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G "Unix Makefiles"
    -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
    "-DCMAKE_SHARED_LINKER_FLAGS=${LINKER_FLAGS}" "-DCMAKE_MODULE_LINKER_FLAGS=${LINKER_FLAGS}"
    -DPython3_EXECUTABLE=${PYTHON}
    -DTARVOLIN_BUILD_CLI=OFF -DTARVOLIN_BUILD_BENCH=OFF -DTARVOLIN_BUILD_PYTHON=${python})
run(${CMAKE_COMMAND} --build ${WORK_DIR} --target ${targets} -j 4)
run(${WORK_DIR}/bin/tarvolin_runs_tests)
if(PYTHON)
    file(GLOB module ${WORK_DIR}/python/tarvolin/_core*.so)
    run(${CMAKE_COMMAND} -DNM=${NM} -DMODULE=${module} -P ${SOURCE_DIR}/tests/python/no_command_symbols.cmake)
endif()
