# A Debian package of what `cmake --install` puts in place: `cpack -G DEB` in
# the build folder. The shared libraries' own packages become the runtime
# dependencies (dpkg-shlibdeps); the ones the program loads by path are named.
set(CPACK_PACKAGE_NAME mdbbosalt)
set(CPACK_PACKAGE_VERSION 0.1.0)
set(CPACK_PACKAGE_VENDOR "mdbbosalt")
set(CPACK_PACKAGE_CONTACT "mdbbosalt developers <mdbbosalt@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Browse the tables of an Access (.mdb) database file and empty one")
set(CPACK_PACKAGE_DESCRIPTION
    "Opens Jet 3 and Jet 4 database files (Access 97 to 2003), lists their tables, shows a table's\n"
    "columns and rows, and empties a chosen table all or nothing. Includes jettool, a command-line\n"
    "companion.")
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
