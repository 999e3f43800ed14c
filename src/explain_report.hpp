// SPDX-License-Identifier: MIT
// deck-explain's report: what the renumbering pass does to each input line, and why.
#pragma once

#include "stream.hpp"

// Writes to out one tab-separated line for every line of the deck on in, under a header
// line and followed by a summary line, deciding each card with the pass's own rules.
// Stops early, without the summary, when either stream fails.
void explain_deck(input_stream& in, output_stream& out, bool overlay_mode) noexcept;
