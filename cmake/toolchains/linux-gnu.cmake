# SPDX-License-Identifier: MIT
# A cross build with Debian's cross compiler for DECK_TRIPLET (g++-<triplet>), its libraries
# under /usr/<triplet>, and GoogleTest built for the target into /usr/local/<triplet>
# (.ci/cross-check builds it). Where the host cannot run the target's code, ctest and the
# tests run it under qemu-user, which finds the target's libraries through -L.
# The toolchain file of each target sets DECK_TRIPLET, CMAKE_SYSTEM_PROCESSOR and, where the
# target's code needs it, DECK_QEMU before including this one, with DECK_QEMU_CPU where qemu's
# default processor is not the one to test on.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${DECK_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${DECK_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${DECK_TRIPLET} /usr/local/${DECK_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(DEFINED DECK_QEMU AND NOT CMAKE_HOST_SYSTEM_PROCESSOR STREQUAL CMAKE_SYSTEM_PROCESSOR)
    find_program(DECK_QEMU_PROGRAM ${DECK_QEMU} NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${DECK_QEMU_PROGRAM} -L /usr/${DECK_TRIPLET})
    if(DEFINED DECK_QEMU_CPU)
        list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -cpu ${DECK_QEMU_CPU})
    endif()
endif()
