# SPDX-License-Identifier: MIT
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
branch field to the card before them. deck-explain reports, for each line
of a deck, what deck does to it and where a branch goes.]])

# The licence in Debian's machine-readable form, and the release history. The changelog
# names the version of each release by hand; .ci/package-check holds its latest entry to
# the package's version. Its trailer names the maintainer of the Maintainer field.
configure_file(${CMAKE_CURRENT_LIST_DIR}/deb/copyright.in copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/deb/changelog.in changelog @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Debian packages carry stripped binaries without the compilers' .comment notes, and man
# pages and changelogs compressed with gzip -9n; this is done in the staging tree, so an
# install keeps them plain.
set(CPACK_STRIP_FILES ON)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/debian_staging.cmake CONTENT [[
set(staging "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
file(GLOB_RECURSE pages "${staging}/*.1")
list(FILTER pages INCLUDE REGEX "/man/man1/[^/]+$")
file(GLOB_RECURSE changelogs "${staging}/*/changelog")
list(FILTER changelogs INCLUDE REGEX "/doc/[^/]+/changelog$")
foreach(file IN LISTS pages changelogs)
    execute_process(COMMAND gzip -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(GLOB_RECURSE programs "${staging}/*/bin/*")
foreach(program IN LISTS programs)
    execute_process(COMMAND "@CMAKE_STRIP@" --remove-section=.comment --remove-section=.note "${program}"
                    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
]] @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/debian_staging.cmake)

# Reproducible packages: cpack's DEB generator stamps every member and file with
# SOURCE_DATE_EPOCH when it is set. When the caller sets none, the last commit's time
# stands in, read as cpack runs so that it follows later commits; outside a git checkout
# the build time is left to leak in.
find_package(Git QUIET)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/cpack_project_config.cmake CONTENT [[
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND EXISTS "@GIT_EXECUTABLE@")
    execute_process(COMMAND "@GIT_EXECUTABLE@" -C "@PROJECT_SOURCE_DIR@" log -1 --format=%ct
                    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE git_failed ERROR_QUIET)
    if(NOT git_failed AND commit_time MATCHES "^[0-9]+$")
        set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
    endif()
endif()
]] @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_project_config.cmake)

set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
# Depends comes from the libraries the binary links (libc6, libstdc++6, ...), as
# dpkg-shlibdeps from dpkg-dev finds them; without that tool the field stays empty.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# deck_VERSION_ARCH.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

include(CPack)
