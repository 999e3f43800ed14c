// SPDX-License-Identifier: MIT
// The filter's pass run exactly as deck runs it, with memory in place of the descriptors:
// the other side of every comparison with the reference model.
#pragma once

#include "input.hpp"
#include "output.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// An input stream over bytes in memory, handed out at most piece_size at a time, as a pipe would.
class memory_input : public deck::input_stream {
  public:
    memory_input(std::string_view bytes, std::size_t piece_size) noexcept;

  private:
    static std::size_t serve(void* context, char* dest, std::size_t room, int& error) noexcept;

    std::string_view rest_;
    std::size_t piece_size_;
};

// An output stream that appends every flushed block to text.
class memory_output : public deck::output_stream {
  public:
    explicit memory_output(std::string& text) noexcept;
};

struct pass_result {
    std::string output;
    // The errors the streams report; both 0 when memory is read and written.
    int read_error = 0;
    bool flushed = false;
};

namespace deck {
struct pass_entry;
}

// The pass over deck, handed to it piece_size bytes per read, over the reader deck runs
// or the one given.
pass_result renumber_in_memory(std::string_view deck, std::size_t piece_size, bool overlay_mode);
pass_result renumber_in_memory(std::string_view deck, std::size_t piece_size, bool overlay_mode,
                               const deck::pass_entry& reader);

// deck-explain's report on deck, read the same way.
pass_result run_explain(std::string_view deck, std::size_t piece_size, bool overlay_mode);
pass_result run_explain(std::string_view deck, std::size_t piece_size, bool overlay_mode,
                        const deck::pass_entry& reader);

// Every card reader of the build that this processor runs: each comparison goes through all.
std::vector<const deck::pass_entry*> passes_run_here();

// The pass over the file open at fd, from its offset, mapped window_size bytes at a time.
pass_result run_pass_on_file(int fd, std::size_t window_size, bool overlay_mode);
