// SPDX-License-Identifier: MIT
// deck-explain's report: what the renumbering pass does to each input line, and why.
#pragma once

#include "input.hpp"
#include "output.hpp"
#include "pass_table.hpp"

namespace deck {

// Writes to out one tab-separated line for every line of the deck on in, under a header
// line and followed by a summary line, as deck's own pass decides each card. It stops early,
// without the summary, when either stream fails.
void explain_deck(const pass_entry& pass, input_stream& in, output_stream& out, bool overlay_mode) noexcept;

// The same over the pass deck runs.
inline void explain_deck(input_stream& in, output_stream& out, bool overlay_mode) noexcept
{
    explain_deck(best_pass(), in, out, overlay_mode);
}

} // namespace deck
