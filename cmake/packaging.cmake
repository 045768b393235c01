# A Debian package of what `cmake --install` puts in place: `cpack -G DEB` in
# the build folder. The shared libraries' own packages become the runtime
# dependencies (dpkg-shlibdeps); the ones the program loads by path are named.
set(CPACK_PACKAGE_NAME mdbbosalt)
set(CPACK_PACKAGE_VERSION 0.1.0)
set(CPACK_PACKAGE_VENDOR "mdbbosalt")
# The maintainer, as Debian's tools name who builds a package: DEBFULLNAME and
# DEBEMAIL from the environment, else the author of the checkout's last commit.
# The project has no address of its own, and a made-up one is no contact.
set(MDB_PACKAGE_MAINTAINER "" CACHE STRING "The Debian package's maintainer, \"Name <address>\"")
if(NOT MDB_PACKAGE_MAINTAINER)
  if(DEFINED ENV{DEBEMAIL} AND DEFINED ENV{DEBFULLNAME})
    set(MDB_PACKAGE_MAINTAINER "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} log -1 "--format=%an <%ae>"
                    OUTPUT_VARIABLE MDB_PACKAGE_MAINTAINER OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(NOT MDB_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(WARNING "MDB_PACKAGE_MAINTAINER (\"${MDB_PACKAGE_MAINTAINER}\") is not \"Name <address>\"; set it, or "
                  "DEBFULLNAME and DEBEMAIL, before making a Debian package")
endif()
set(CPACK_PACKAGE_CONTACT "${MDB_PACKAGE_MAINTAINER}")
# Debian's Description: the synopsis, then the extended description, whose
# lines CPack starts with a space and whose empty lines it writes as " .".
# One string: a list of strings would be joined with ";".
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "browse the tables of an Access database file and empty one")
set(CPACK_PACKAGE_DESCRIPTION "\
Mdb Boşalt opens Access database files: Jet 3 and Jet 4 (.mdb, Access 97 to
2003) and Access 2007 and later (.accdb). It lists their tables, shows a
chosen table's columns and rows, and empties the chosen table with one button.

Emptying is all or nothing: the original of every page it changes is kept in
a journal beside the file until the write is complete, so an interrupted
write leaves the file as it was. Rows still referenced under an enforced
relationship refuse the emptying, cascades remove the referencing rows too,
and the bytes of deleted rows are overwritten with zeros.

The package also holds jettool, a command-line companion that lists tables
and columns, dumps rows and empties a table.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY mdbbosalt)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own translations and the window's fonts are data files, which no
# shared library pulls in.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-wine, fonts-liberation2")
set(CPACK_STRIP_FILES ON)
include(CPack)

# The licence, the changelog and the manual pages where Debian looks for
# them: the copyright file in the machine-readable format, the others
# compressed as dpkg and lintian expect (gzip -9n: no name or time in them,
# so the package is reproducible).
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
set(mdb_compressed)
foreach(source ${CMAKE_BINARY_DIR}/packaging/changelog ${CMAKE_SOURCE_DIR}/packaging/mdbbosalt.1
               ${CMAKE_SOURCE_DIR}/packaging/jettool.1)
  get_filename_component(name ${source} NAME)
  set(compressed ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND gzip -9n -c ${source} > ${compressed}
    DEPENDS ${source}
    COMMENT "Compressing ${name}")
  list(APPEND mdb_compressed ${compressed})
endforeach()
add_custom_target(debian_docs ALL DEPENDS ${mdb_compressed})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(MDB_BUILD_UI)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/mdbbosalt.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${CMAKE_BINARY_DIR}/packaging/jettool.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
