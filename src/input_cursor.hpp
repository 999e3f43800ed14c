// SPDX-License-Identifier: MIT
// The card reader's read position in an input stream, kept in registers by the pass.
#pragma once

#include "stream.hpp"

#include <cstddef>
#include <cstdint>

// How far ahead of the read position input_cursor asks for the bytes to be brought into the
// cache: a page, so that the first touch of each page of a mapped file does not wait for memory.
inline constexpr std::size_t prefetch_distance = 4096;

// An input stream's read position, copied out so that a hot loop can keep it in registers
// while it stores through char pointers, which the compiler must assume reach the stream.
// It is handed back to the stream for every call that works on the stream itself, and at
// the end; the cursor's address never leaves the loop, so it stays in registers.
class input_cursor {
  public:
    // lookahead, at most stream_block_size, is how many bytes window() promises.
    input_cursor(input_stream& in, std::size_t lookahead) noexcept : in_(in), lookahead_(lookahead)
    {
        take_position();
    }
    input_cursor(const input_cursor&) = delete;
    input_cursor& operator=(const input_cursor&) = delete;
    ~input_cursor() { in_.consume_to(pos_); }

    const char* data() const noexcept { return pos_; }
    // The bytes buffered from data() on.
    std::size_t size() const noexcept
    {
        return window_end_ + lookahead_ - reinterpret_cast<std::uintptr_t>(pos_);
    }
    // Whether lookahead bytes are buffered from data() on.
    bool window() const noexcept { return reinterpret_cast<std::uintptr_t>(pos_) <= window_end_; }
    int error() const noexcept { return in_.error(); }
    void consume_to(const char* next) noexcept
    {
        pos_ = next;
        // The address may lie past the buffer: a prefetch there does no harm, but a pointer
        // formed there would be undefined, so the address is worked out as a number.
        const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(next) + prefetch_distance;
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        __builtin_prefetch(reinterpret_cast<const char*>(ahead));
    }
    // Calls work on the stream brought up to date, then takes the read position back.
    template <class... Args> bool lend_stream(bool (*work)(input_stream&, Args...), Args... args) noexcept
    {
        in_.consume_to(pos_);
        const bool result = work(in_, args...);
        take_position();
        return result;
    }

  private:
    void take_position() noexcept
    {
        pos_ = in_.data();
        // Kept as a number: with fewer bytes buffered the point lies before the buffer.
        window_end_ = reinterpret_cast<std::uintptr_t>(pos_) + in_.size() - lookahead_;
    }

    input_stream& in_;
    std::size_t lookahead_;
    const char* pos_ = nullptr;
    std::uintptr_t window_end_ = 0;
};
