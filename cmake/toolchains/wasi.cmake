# SPDX-License-Identifier: MIT
# WebAssembly with the WASI system interface (wasm32-wasi), with Debian's clang 14 and lld 14,
# the C library of wasi-libc, libc++ and libc++abi (libc++-14-dev-wasm32,
# libc++abi-14-dev-wasm32) and the compiler's builtins (libclang-rt-14-dev-wasm32), which the
# compiler finds under /usr by itself; GoogleTest built for it in /usr/local/wasm32-wasi
# (.ci/cross-check builds it). deck.wasm and deck-explain.wasm run under Node.js, through the
# npm package's launcher, as the tests in memory do; the host's end-to-end tests run the
# modules in the wasi-node preset.
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_VERSION 1)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(DECK_TRIPLET wasm32-wasi)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET ${DECK_TRIPLET})
set(CMAKE_CXX_COMPILER_TARGET ${DECK_TRIPLET})
# The system's description for CMake (Platform/WASI.cmake).
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/wasi)

set(CMAKE_CROSSCOMPILING_EMULATOR node ${CMAKE_CURRENT_LIST_DIR}/../../tests/wasi/start_as.mjs)

set(CMAKE_FIND_ROOT_PATH /usr/local/${DECK_TRIPLET} /usr/lib/${DECK_TRIPLET} /usr/include/${DECK_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
