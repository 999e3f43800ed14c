# SPDX-License-Identifier: MIT
# The WASI system for CMake, which knows none of its own: a module is an executable of its own
# suffix, and links statically.
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
set_property(GLOBAL PROPERTY TARGET_SUPPORTS_SHARED_LIBS FALSE)
