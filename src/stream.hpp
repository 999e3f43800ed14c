// SPDX-License-Identifier: MIT
// Block-buffered byte streams over a file descriptor, or over a source or sink the caller
// gives (the tests' memory, deck-explain's discarded output).
#pragma once

#include "mapped_input.hpp"
#include "system.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace deck {

// Bytes moved per system call, in each direction.
inline constexpr std::size_t stream_block_size = std::size_t{256} * 1024;
// The output buffer has this much behind its block, for the card reader's stores past
// the last card slot (card_slots checks that they fit).
inline constexpr std::size_t output_slack = 128;
// refill() is called with fewer bytes than this held: less than one line's look of the reader.
// A mapped window of one page still brings more after them.
inline constexpr std::size_t refill_held_limit = 1024;

// How much of a regular file is mapped at once: a multiple of the page size.
struct mapping_window {
    std::size_t bytes = default_window_size;
};

// Reads in blocks and lends out the bytes it holds; callers consume them in place. A regular
// file is mapped, a window of window_size bytes at a time, where that costs the file nothing.
class input_stream {
  public:
    // Puts up to room bytes at dest and returns how many: 0 at the end of input, with error
    // set to an errno when that end is a failure.
    using source = std::size_t (*)(void* context, char* dest, std::size_t room, int& error) noexcept;

    // window_size: a multiple of the page size, at least one page; the tests take small ones.
    explicit input_stream(os::descriptor fd, mapping_window window = {}) noexcept;
    input_stream(source read, void* context) noexcept;
    input_stream(const input_stream&) = delete;
    input_stream& operator=(const input_stream&) = delete;

    // The buffered bytes not consumed yet.
    const char* data() const noexcept { return pos_; }
    std::size_t size() const noexcept { return static_cast<std::size_t>(end_ - pos_); }
    void consume(std::size_t count) noexcept { pos_ += count; }
    // As consume, up to next, a point within the buffered bytes: a reader that kept data()
    // need not load it again after its own stores.
    void consume_to(const char* next) noexcept { pos_ = next; }
    // Keeps the unconsumed bytes, fewer than refill_held_limit, and reads more after them;
    // they may move, so data() is to be loaded again. False at end of input or on a failure,
    // with nothing added.
    bool refill() noexcept;
    // The errno of the failed read, or 0.
    int error() const noexcept { return error_; }

  private:
    enum class mapping { untried, on, off };

    // Maps the first window of a regular file that mapping leaves as it is; sets the bound
    // on what read() may take from a regular file in any case.
    mapped_input::outcome open_mapped(mapped_input::window& bytes) noexcept;
    // Maps the next window, or hands over to read() with the bytes still held.
    mapped_input::outcome refill_mapped() noexcept;
    std::size_t read_into(char* dest, std::size_t room) noexcept;

    os::descriptor fd_ = -1;
    source source_ = nullptr;
    void* source_context_ = nullptr;
    std::size_t window_size_ = 0;
    mapping mapping_ = mapping::off;
    mapped_input mapped_;
    // What is left to read of a regular file of the size it had at the start: bytes written
    // to it since, by deck itself among others, are not input. Negative: no bound.
    os::file_offset left_ = -1;
    int error_ = 0;
    bool ended_ = false;
    const char* pos_;
    const char* end_;
    alignas(64) char buffer_[stream_block_size];
};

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
