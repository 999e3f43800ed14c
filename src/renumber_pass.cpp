// SPDX-License-Identifier: MIT
// The renumbering pass: the loop over the card reader this machine does best with.
#include "renumber_pass.hpp"

#include "avx2_pass.hpp"
#include "card_reader.hpp"
#include "pass_loop.hpp"

void renumber_deck(input_stream& in, output_stream& out, bool overlay_mode) noexcept
{
    if (avx2_pass_chosen()) {
        renumber_deck_avx2(in, out, overlay_mode);
        return;
    }
    if (overlay_mode)
        run_pass<true, chunk_card_reader>(in, out);
    else
        run_pass<false, chunk_card_reader>(in, out);
}
