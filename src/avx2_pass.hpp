// SPDX-License-Identifier: MIT
// The renumbering pass over a card reader of 32-byte vectors, for machines that have AVX2.
#pragma once

#include "stream.hpp"

#if (defined(__x86_64__) || defined(__i386__)) && !defined(DECK_PORTABLE)
#define DECK_HAVE_AVX2_PASS 1

// Whether this machine runs the AVX2 pass: asked once. DECK_NO_AVX2 in the environment, a
// switch for the tests alone, says no, so that the other reader can be tested on the same
// machine.
bool avx2_pass_chosen() noexcept;
// As renumber_deck, on the AVX2 pass; only where avx2_pass_chosen() says so.
void renumber_deck_avx2(input_stream& in, output_stream& out, bool overlay_mode) noexcept;
#else
constexpr bool avx2_pass_chosen() noexcept
{
    return false;
}
inline void renumber_deck_avx2(input_stream& /*in*/, output_stream& /*out*/, bool /*overlay_mode*/) noexcept
{
}
#endif
