# Packaging: the Debian package that `cpack -G DEB` makes from the install rules.
# Include it from the top-level CMakeLists.txt after the install() rules.

set(DECK_PACKAGE_MAINTAINER "deck developers <deck@example.invalid>"
    CACHE STRING "Maintainer field of the Debian package: name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "deck developers")
set(CPACK_PACKAGE_CONTACT ${DECK_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION [[deck reads a deck of 80-column card images, one card per line, from
standard input and writes it to standard output with new sequence numbers
in columns 72-75. On the way it removes discard cards and blanks carets in
columns 1-40; with -s it also removes overlay entry cards, moving their
branch field to the card before them.]])
# Debian packages carry stripped binaries and man pages compressed with gzip -9n;
# the pages are compressed in the staging tree, so an install keeps them plain.
set(CPACK_STRIP_FILES ON)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/compress_man_pages.cmake CONTENT [[
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.1")
list(FILTER pages INCLUDE REGEX "/man/man1/[^/]+$")
foreach(page IN LISTS pages)
    execute_process(COMMAND gzip -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
]] @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/compress_man_pages.cmake)

set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
# Depends comes from the libraries the binary links (libc6, libstdc++6, ...), as
# dpkg-shlibdeps from dpkg-dev finds them; without that tool the field stays empty.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# deck_VERSION_ARCH.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

include(CPack)
