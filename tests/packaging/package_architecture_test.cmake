# SPDX-License-Identifier: MIT
# The package architectures of every processor a toolchain file may name, and of the
# package names themselves, which are no processor: cmake -P this file.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/package_architecture.cmake)

set(rows
    # processor  deb      rpm    ("-": not known)
    "x86_64      amd64    x86_64"
    "aarch64     arm64    aarch64"
    "armv7l      armhf    armv7hl"
    "i686        i386     i686"
    "i386        i386     i386"
    "s390x       s390x    s390x"
    "riscv64     riscv64  riscv64"
    "ppc64le     ppc64el  ppc64le"
    # Debian's names and other words that lie next to a processor in the table.
    "arm64       -        -"
    "armhf       -        -"
    "ppc64el     -        -"
    "amd64       -        -"
    "armv7hl     -        -"
    "sparc64     -        -")

set(failures 0)
foreach(row IN LISTS rows)
    string(REGEX MATCH "^([^ ]+) +([^ ]+) +([^ ]+)$" fields "${row}")
    set(processor ${CMAKE_MATCH_1})
    set(want_deb ${CMAKE_MATCH_2})
    set(want_rpm ${CMAKE_MATCH_3})
    foreach(want IN ITEMS want_deb want_rpm)
        if(${want} STREQUAL "-")
            set(${want} "")
        endif()
    endforeach()
    deck_package_architecture("${processor}" deb rpm)
    if(NOT deb STREQUAL want_deb OR NOT rpm STREQUAL want_rpm)
        message(SEND_ERROR "${processor}: deb '${deb}', rpm '${rpm}'; wanted deb '${want_deb}', rpm '${want_rpm}'")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "${failures} processors have the wrong package architectures")
endif()
