# SPDX-License-Identifier: MIT
# WebAssembly with the WASI system interface (wasm32-wasi), with Debian's clang 14 and lld 14,
# the C library of wasi-libc, libc++ and libc++abi (libc++-14-dev-wasm32,
# libc++abi-14-dev-wasm32) and the compiler's builtins (libclang-rt-14-dev-wasm32), which the
# compiler finds under /usr by itself. Only the programs are built, as deck.wasm and
# deck-explain.wasm: the host's tests run them under Node.js (the wasi-node preset).
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_VERSION 1)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(DECK_TRIPLET wasm32-wasi)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET ${DECK_TRIPLET})
set(CMAKE_CXX_COMPILER_TARGET ${DECK_TRIPLET})
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
# A WASI program links statically: no shared libraries exist for it.
set_property(GLOBAL PROPERTY TARGET_SUPPORTS_SHARED_LIBS FALSE)

set(CMAKE_FIND_ROOT_PATH /usr/lib/${DECK_TRIPLET} /usr/include/${DECK_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
