// SPDX-License-Identifier: MIT
// The filter's pass run exactly as deck runs it, with memory in place of the descriptors:
// the other side of every comparison with the reference model.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct pass_result {
    std::string output;
    // The errors the streams report; both 0 when memory is read and written.
    int read_error = 0;
    bool flushed = false;
};

namespace deck {
struct reader_entry;
}

// The pass over deck, handed to it piece_size bytes per read, over the reader deck runs
// or the one given.
pass_result run_pass(std::string_view deck, std::size_t piece_size, bool overlay_mode);
pass_result run_pass(std::string_view deck, std::size_t piece_size, bool overlay_mode,
                     const deck::reader_entry& reader);

// deck-explain's report on deck, read the same way.
pass_result run_explain(std::string_view deck, std::size_t piece_size, bool overlay_mode);
pass_result run_explain(std::string_view deck, std::size_t piece_size, bool overlay_mode,
                        const deck::reader_entry& reader);

// Every card reader of the build that this processor runs: each comparison goes through all.
std::vector<const deck::reader_entry*> readers_run_here();
