# SPDX-License-Identifier: MIT
# The package architectures of a processor, as the kernel names it (uname -m, the values
# CMAKE_SYSTEM_PROCESSOR takes): Debian's and RPM's names for it. Only the first field of a
# row is matched, so that a package name given as a processor (i386, arm64, ppc64el) is
# not known rather than taken for its neighbour.
set(deck_package_architecture_rows
    # kernel  deb     rpm
    "x86_64   amd64   x86_64"
    "aarch64  arm64   aarch64"
    "armv7l   armhf   armv7hl"
    "i386     i386    i386"
    "i486     i386    i486"
    "i586     i386    i586"
    "i686     i386    i686"
    "s390x    s390x   s390x"
    "riscv64  riscv64 riscv64"
    "ppc64le  ppc64el ppc64le")

# Sets DEB_VARIABLE and RPM_VARIABLE to the architectures of PROCESSOR, or to "" when the
# processor is not in the table.
function(deck_package_architecture processor deb_variable rpm_variable)
    set(deb "")
    set(rpm "")
    foreach(row IN LISTS deck_package_architecture_rows)
        string(REGEX MATCH "^([^ ]+) +([^ ]+) +([^ ]+)$" fields "${row}")
        if(CMAKE_MATCH_1 STREQUAL processor)
            set(deb ${CMAKE_MATCH_2})
            set(rpm ${CMAKE_MATCH_3})
            break()
        endif()
    endforeach()
    set(${deb_variable} "${deb}" PARENT_SCOPE)
    set(${rpm_variable} "${rpm}" PARENT_SCOPE)
endfunction()
