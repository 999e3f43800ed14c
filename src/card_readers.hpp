// SPDX-License-Identifier: MIT
// The card readers this build holds, one for each vector layer, best first: deck runs the
// first this processor can run, and the tests go through every one of them.
#pragma once

#include "input.hpp"
#include "output.hpp"
#include "pass_observer.hpp"

#include <span>
#include <string_view>

namespace deck {

struct reader_entry {
    std::string_view name;
    // Whether this processor has the instructions the reader uses.
    bool (*runs_here)() noexcept;
    // The pass over the reader, as renumber_deck runs it.
    void (*renumber)(input_stream& in, output_stream& out, bool overlay_mode) noexcept;
    // The same pass, telling observer what becomes of each line.
    void (*observe)(input_stream& in, output_stream& out, bool overlay_mode,
                    pass_observer& observer) noexcept;
};

std::span<const reader_entry> card_readers() noexcept;

// The first of card_readers() that this processor runs; the portable one, last, runs anywhere.
const reader_entry& best_card_reader() noexcept;

} // namespace deck
