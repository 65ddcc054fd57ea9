# cmake -P script: the HTML manual of SOURCE_DIR/docs into OUT_DIR/html with
# Sphinx under PYTHON (warnings are errors), the Python API taken from the
# package in PYTHON_DIR; beside it the README its pages link to, and in it the
# JSON Schemas of the files the command writes. Run by the build's `docs`
# target and by the test of the manual, each into its own OUT_DIR.
file(REMOVE_RECURSE ${OUT_DIR}/html ${OUT_DIR}/doctrees)
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${PYTHON_DIR} PYTHONDONTWRITEBYTECODE=1
        ${PYTHON} -m sphinx -W --keep-going -q -b html -d ${OUT_DIR}/doctrees
        ${SOURCE_DIR}/docs ${OUT_DIR}/html
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "Sphinx could not build the manual (${status})")
endif()
file(REMOVE_RECURSE ${OUT_DIR}/doctrees ${OUT_DIR}/html/.buildinfo)
file(COPY ${SOURCE_DIR}/README.md DESTINATION ${OUT_DIR})
file(COPY ${SOURCE_DIR}/docs/schemas DESTINATION ${OUT_DIR}/html)
