// SPDX-License-Identifier: MIT
// GoogleTest is built with exceptions, and clang 14 has none in wasm, whose libc++abi holds
// no thrower: a throw in the tests' libraries ends the run, as an uncaught one would.
#include <cstddef>
#include <cstdlib>

// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" void* __cxa_allocate_exception(std::size_t /*size*/) noexcept
{
    std::abort();
}

extern "C" [[noreturn]] void __cxa_throw(void* /*thrown*/, void* /*type*/, void (* /*destroy*/)(void*))
{
    std::abort();
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
