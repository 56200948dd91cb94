# `make install` and `make package`: the programs, the bundled case sets,
# the documentation and the man pages, in the GNU directories under
# CMAKE_INSTALL_PREFIX; CPack makes the Debian package of the same files.
include(GNUInstallDirs)
# Installing needs only the programs built, not the tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(WARDROUND_CASES_DESTINATION ${CMAKE_INSTALL_DATADIR}/wardround/cases)

install(TARGETS wardround wardround-check wardround-report wardround-serve RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The case set with its editors (executable); what a play leaves behind in
# a source checkout is not part of it.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/cases/ DESTINATION ${WARDROUND_CASES_DESTINATION}
        USE_SOURCE_PERMISSIONS
        PATTERN "INSTALL.DBA" EXCLUDE
        PATTERN "PRINTOUT.TXT" EXCLUDE)
# The second case set, beside the first: `wardround --cases` plays either.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/cases-2/ DESTINATION ${WARDROUND_CASES_DESTINATION}-2
        USE_SOURCE_PERMISSIONS
        PATTERN "INSTALL.DBA" EXCLUDE
        PATTERN "PRINTOUT.TXT" EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}
        PATTERN "man" EXCLUDE)

# The man pages name the installed case set, documentation and unit; they
# are installed compressed, as Debian's are (gzip -9n: no name or time in
# the header, so the same page makes the same file).
set(WARDROUND_MAN_CASES ${CMAKE_INSTALL_FULL_DATADIR}/wardround/cases)
set(WARDROUND_MAN_CASES_2 ${CMAKE_INSTALL_FULL_DATADIR}/wardround/cases-2)
set(WARDROUND_MAN_DOCS ${CMAKE_INSTALL_FULL_DOCDIR})
set(WARDROUND_UNIT_DIR lib/systemd/system)
set(WARDROUND_MAN_UNIT ${CMAKE_INSTALL_PREFIX}/${WARDROUND_UNIT_DIR}/wardround-serve.service)
foreach(page wardround.6 wardround-check.1 wardround-report.1 wardround-serve.8)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.in ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
  execute_process(COMMAND gzip -9n -c ${PROJECT_BINARY_DIR}/man/${page}
                  OUTPUT_FILE ${PROJECT_BINARY_DIR}/man/${page}.gz COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCH "[0-9]$" section ${page})
  install(FILES ${PROJECT_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# wardround-serve's systemd unit, installed and not enabled, and the
# package's making of the system user it runs as.
set(WARDROUND_UNIT_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}/wardround-serve)
configure_file(${PROJECT_SOURCE_DIR}/packaging/wardround-serve.service.in
               ${PROJECT_BINARY_DIR}/packaging/wardround-serve.service @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/wardround-serve.service DESTINATION ${WARDROUND_UNIT_DIR})
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS adduser)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wardround)
set(CPACK_PACKAGE_VENDOR "wardround")
set(CPACK_PACKAGE_CONTACT "wardround developers <wardround@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "clinical case simulator for teaching, in the terminal")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A learner chooses a patient case, orders investigations and treatments from menus,\n reads results and advice, and is scored against the case author's rules.\n Comes with two sets of five cases, wardround-check (the case author's checker),\n wardround-report (the learner records) and wardround-serve (a class in the browser).")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)  # the package without the debugging information of the build
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # libpulse0, libstdc++ and the rest, from the programs
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
include(CPack)
