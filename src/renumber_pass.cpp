// SPDX-License-Identifier: MIT
// The renumbering pass: the loop over the card reader this machine does best with.
#include "renumber_pass.hpp"

#include "card_readers.hpp"

namespace deck {

void renumber_deck(input_stream& in, output_stream& out, bool overlay_mode) noexcept
{
    best_card_reader().renumber(in, out, overlay_mode);
}

} // namespace deck
