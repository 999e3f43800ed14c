# SPDX-License-Identifier: MIT
# Packaging: the Debian package that `cpack -G DEB` makes from the install rules, and the
# RPM package that `cpack -G RPM` makes from the same files (rpmbuild, Debian package rpm).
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

# A cross build packages for its target, not for the machine that builds it.
if(CMAKE_CROSSCOMPILING)
    include(${CMAKE_CURRENT_LIST_DIR}/package_architecture.cmake)
    deck_package_architecture("${CMAKE_SYSTEM_PROCESSOR}" CPACK_DEBIAN_PACKAGE_ARCHITECTURE
        CPACK_RPM_PACKAGE_ARCHITECTURE)
    if(CPACK_DEBIAN_PACKAGE_ARCHITECTURE STREQUAL "" AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
        message(WARNING "CMAKE_SYSTEM_PROCESSOR ${CMAKE_SYSTEM_PROCESSOR} is no processor name that "
            "cmake/package_architecture.cmake knows (it takes the kernel's: uname -m); "
            "the packages would be named for the building machine's architecture")
    endif()
endif()

# Reproducible packages: cpack's DEB generator stamps every member and file with
# SOURCE_DATE_EPOCH when it is set. When the caller sets none, the last commit's time
# stands in, read as cpack runs so that it follows later commits; outside a git checkout
# the build time is left to leak in.
find_package(Git QUIET)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/cpack_project_config.cmake CONTENT [[
# A cross build's Depends comes from its programs' own needs: the newest symbol version each
# library gives them. dpkg-shlibdeps would take it from the shlibs file of the cross libc6,
# which asks for that libc's own version whatever the programs use, where a native build has
# the symbols file of libc6, which asks for the newest version the programs use.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT "@CPACK_DEBIAN_PACKAGE_ARCHITECTURE@" STREQUAL "")
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
    # Each library the programs need, the package it comes from, its versions' prefix.
    set(packages libc.so.6 libc6 GLIBC_ libm.so.6 libc6 GLIBC_ libgcc_s.so.1 libgcc-s1 GCC_)
    set(needed_packages)
    foreach(program IN ITEMS deck deck-explain)
        execute_process(COMMAND "@CMAKE_OBJDUMP@" -p "@PROJECT_BINARY_DIR@/${program}"
                        OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
        string(REGEX MATCHALL "NEEDED +[^\n]+|required from [^:]+:|0x[0-9a-f]+ 0x[0-9a-f]+ [0-9]+ [^\n]+"
               lines "${headers}")
        set(library)
        foreach(line IN LISTS lines)
            if(line MATCHES "^(NEEDED +|required from )([^:]+):?$")
                set(library ${CMAKE_MATCH_2})
                # The dynamic loader comes with the C library.
                if(library MATCHES "^ld-linux")
                    set(library libc.so.6)
                endif()
                list(FIND packages ${library} at)
                if(at LESS 0)
                    message(FATAL_ERROR "${program} needs ${library}, whose Debian package is not known here")
                endif()
                math(EXPR at "${at} + 1")
                list(GET packages ${at} package)
                list(APPEND needed_packages ${package})
                math(EXPR at "${at} + 1")
                list(GET packages ${at} prefix)
            elseif(line MATCHES " ${prefix}([0-9.]+)$")
                if(NOT DEFINED "least_${package}" OR CMAKE_MATCH_1 VERSION_GREATER "${least_${package}}")
                    set("least_${package}" ${CMAKE_MATCH_1})
                endif()
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES needed_packages)
    set(depends)
    foreach(package IN LISTS needed_packages)
        if(DEFINED "least_${package}")
            list(APPEND depends "${package} (>= ${least_${package}})")
        else()
            list(APPEND depends ${package})
        endif()
    endforeach()
    list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
endif()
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

# The RPM package: the same files, its requirements found by rpmbuild from the libraries the
# programs link, its changelog written by hand from NEWS.md as the Debian one is. The release
# makes it from the static build (DECK_STATIC), so that it asks nothing of the C library and
# installs on systems older than the build's glibc (RHEL 8 has 2.28); one made from a dynamic
# build asks for the glibc symbol versions of the machine that built it.
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_URL ${PROJECT_HOMEPAGE_URL})
set(CPACK_RPM_PACKAGE_GROUP "Applications/Text")
set(CPACK_RPM_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RPM_PACKAGE_RELEASE 1)
# deck-VERSION-RELEASE.ARCH.rpm
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
configure_file(${CMAKE_CURRENT_LIST_DIR}/rpm/changelog.in rpm-changelog @ONLY)
set(CPACK_RPM_CHANGELOG_FILE ${PROJECT_BINARY_DIR}/rpm-changelog)
# The directories every system has already are not the package's.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/man /usr/share/man/man1 /usr/share/doc)
# Reproducible as the .deb is: the build time and file dates from SOURCE_DATE_EPOCH, no build
# host, and no /usr/lib/.build-id links, which the .deb does not have either.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${DECK_PACKAGE_MAINTAINER}
%define _buildhost reproducible
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _build_id_links none
%define debug_package %{nil}")

include(CPack)
