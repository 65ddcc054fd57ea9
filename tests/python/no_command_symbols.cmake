# cmake -P script: the Python module MODULE holds none of the command's code,
# seen as symbols in tarvolin::cli in its symbol tables (static and dynamic).
set(listing "")
foreach(table "" "--dynamic")
    execute_process(COMMAND ${NM} --demangle ${table} ${MODULE}
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0 AND NOT err MATCHES "no symbols")
        message(FATAL_ERROR "${NM} ${table} ${MODULE} failed (${status}): ${err}")
    endif()
    string(APPEND listing "${out}")
endforeach()
string(REGEX MATCHALL "[^\n]*tarvolin::cli::[^\n]*" found "${listing}")
if(found)
    list(LENGTH found count)
    list(SUBLIST found 0 5 first)
    list(JOIN first "\n" shown)
    message(FATAL_ERROR "${MODULE} holds ${count} symbols of the command, such as:\n${shown}")
endif()
