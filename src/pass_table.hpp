// SPDX-License-Identifier: MIT
// The renumbering pass, one instance for each vector layer the card reader can be built over,
// best first: deck runs the first this processor can run, and the tests go through them all.
#pragma once

#include "input.hpp"
#include "output.hpp"
#include "pass_observer.hpp"

#include <span>
#include <string_view>

namespace deck {

struct pass_entry {
    std::string_view name; // the vector layer's
    // Whether this processor has the instructions the layer uses.
    bool (*runs_here)() noexcept;
    // The pass as renumber_deck runs it.
    void (*renumber)(input_stream& in, output_stream& out, bool overlay_mode) noexcept;
    // The same pass, telling observer what becomes of each line.
    void (*observe)(input_stream& in, output_stream& out, bool overlay_mode,
                    pass_observer& observer) noexcept;
};

// Every pass this build holds; the portable one, last, runs anywhere.
std::span<const pass_entry> pass_table() noexcept;

// The first of pass_table() that this processor runs.
const pass_entry& best_pass() noexcept;

// Renumbers the deck on in onto out over the best pass, removing discard cards and, in overlay
// mode, overlay entry cards. It stops early when either stream fails.
void renumber_deck(input_stream& in, output_stream& out, bool overlay_mode) noexcept;

} // namespace deck
