# The command's manual pages in man/man1/ of the build tree: tarvolin.1 and
# tarvolin-SUB.1, written by `tarvolin --man-pages DIR` after every build of
# the command, so a subcommand added to it has its page with no list to keep.
# Installed gzipped (-n: no time stamp, so the package is reproducible).
find_program(TARVOLIN_GZIP gzip REQUIRED)
set(TARVOLIN_MAN_DIR ${PROJECT_BINARY_DIR}/man/man1 CACHE INTERNAL "Where the build writes the manual pages")
add_custom_command(TARGET tarvolin_cli POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${TARVOLIN_MAN_DIR}
    COMMAND $<TARGET_FILE:tarvolin_cli> --man-pages ${TARVOLIN_MAN_DIR}
    COMMAND sh -c "${TARVOLIN_GZIP} -9nk ${TARVOLIN_MAN_DIR}/*.1"
    COMMENT "Writing the manual pages of tarvolin"
    VERBATIM)
install(DIRECTORY ${TARVOLIN_MAN_DIR} DESTINATION ${CMAKE_INSTALL_MANDIR}
    FILES_MATCHING PATTERN "*.1.gz")
