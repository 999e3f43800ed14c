// SPDX-License-Identifier: MIT
// Block-buffered output over a file descriptor, or over a sink the caller gives (the tests'
// memory, deck-explain's discarded output).
#pragma once

#include "system.hpp"

#include <cstddef>
#include <string_view>

namespace deck {

// Bytes moved per system call, in each direction.
inline constexpr std::size_t stream_block_size = std::size_t{256} * 1024;
// The output's promise: stores up to this many bytes past the room reserve() gives are
// harmless, and never written out.
inline constexpr std::size_t output_slack = 128;

// Collects output in one fixed buffer and writes it out a block at a time. Bytes put past
// the commit point are open: a flush drops them, and a caller that built a card there moves
// it back to the commit point after the flush. After the first failed write everything is
// dropped.
class output_stream {
  public:
    // Takes count bytes; returns 0, or the errno of the failure.
    using sink = int (*)(void* context, const char* bytes, std::size_t count) noexcept;

    explicit output_stream(os::descriptor fd) noexcept;
    output_stream(sink write, void* context) noexcept;
    output_stream(const output_stream&) = delete;
    output_stream& operator=(const output_stream&) = delete;

    // Room for count bytes (at most stream_block_size) at the commit point, flushing first
    // if the buffer lacks it. Null once a write has failed.
    char* reserve(std::size_t count) noexcept
    {
        if (error_ != 0 || (room() < count && !flush()))
            return nullptr;
        return next_;
    }
    void commit(std::size_t count) noexcept { next_ += count; }
    // As commit, up to end, a point within the reserved room.
    void commit_to(char* end) noexcept { next_ = end; }
    char* commit_point() const noexcept { return next_; }
    std::size_t room() const noexcept { return static_cast<std::size_t>(limit_ - next_); }
    void write(std::string_view text) noexcept;
    // Writes out what is committed; false once any write has failed.
    bool flush() noexcept;
    // The errno of the failed write, or 0.
    int error() const noexcept { return error_; }

  private:
    os::descriptor fd_ = -1;
    sink sink_ = nullptr;
    void* sink_context_ = nullptr;
    int error_ = 0;
    char* next_;
    char* limit_;
    alignas(64) char buffer_[stream_block_size + output_slack];
};

} // namespace deck
