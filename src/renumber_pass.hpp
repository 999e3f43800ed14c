// SPDX-License-Identifier: MIT
// The renumbering pass: one read of the deck, writing each kept card with a new number.
#pragma once

#include "input.hpp"
#include "output.hpp"

namespace deck {

// Renumbers the deck on in onto out, removing discard cards and, in overlay mode,
// overlay entry cards. Stops early when either stream fails.
void renumber_deck(input_stream& in, output_stream& out, bool overlay_mode) noexcept;

} // namespace deck
