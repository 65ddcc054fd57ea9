# The plug-in's dynamic symbol table defines plgFunction and nothing else: a
# host resolves no other name in it, and no helper of the plug-in can clash with
# a symbol of the host.
#   cmake -DNM=<nm> -DPLUGIN=<libtarvolin.so or libtarvolin-synthesis.so> -P exports_only_entry.cmake
execute_process(COMMAND ${NM} -D --defined-only --format=posix ${PLUGIN}
    OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${PLUGIN}")
endif()
string(REGEX REPLACE "[^\n]*: *\n" "" table "${table}")
string(REGEX MATCHALL "[^\n]+" lines "${table}")
set(names)
foreach(line IN LISTS lines)
    string(REGEX MATCH "^[^ ]+" name "${line}")
    list(APPEND names ${name})
endforeach()
if(NOT names STREQUAL "plgFunction")
    message(FATAL_ERROR "${PLUGIN} defines [${names}]; expected plgFunction alone")
endif()
