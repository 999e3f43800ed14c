# SPDX-License-Identifier: MIT
# Windows on x86-64, with Debian's mingw-w64 cross compiler (g++-mingw-w64-x86-64), its
# win32 threads variant: deck starts no thread. Only the programs are built: the tests run
# on the host and start them under Wine (the windows-wine preset).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(DECK_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DECK_TRIPLET}-gcc-win32)
set(CMAKE_CXX_COMPILER ${DECK_TRIPLET}-g++-win32)
set(CMAKE_RC_COMPILER ${DECK_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DECK_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
