# The HTML manual, built on demand (`make docs`, the `docs` target) into
# docs/html/ of the build tree and installed, when built, as
# share/doc/tarvolin/html beside the README its pages link to. Sphinx with
# MyST and numpydoc must be there for the interpreter the package is built for.
if(NOT TARGET tarvolin_python)
    return()
endif()
set(TARVOLIN_MANUAL_DIR ${PROJECT_BINARY_DIR}/docs CACHE INTERNAL "Where the docs target builds the manual")
set(TARVOLIN_MANUAL_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/build_manual.cmake CACHE INTERNAL "Builds the manual")
add_custom_target(docs
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUT_DIR=${TARVOLIN_MANUAL_DIR}
        -DPYTHON=${Python3_EXECUTABLE} -DPYTHON_DIR=${PROJECT_BINARY_DIR}/python
        -P ${TARVOLIN_MANUAL_SCRIPT}
    COMMENT "Building the HTML manual in ${TARVOLIN_MANUAL_DIR}/html"
    VERBATIM)
add_dependencies(docs tarvolin_python)
install(DIRECTORY ${TARVOLIN_MANUAL_DIR}/html DESTINATION ${CMAKE_INSTALL_DOCDIR} OPTIONAL)
