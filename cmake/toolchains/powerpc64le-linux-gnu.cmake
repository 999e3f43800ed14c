# SPDX-License-Identifier: MIT
# 64-bit POWER, little-endian (Debian's ppc64el).
set(DECK_TRIPLET powerpc64le-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(DECK_QEMU qemu-ppc64le-static)
# qemu 7.2 has no "max" processor here: the newest POWER it emulates.
set(DECK_QEMU_CPU power9)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
