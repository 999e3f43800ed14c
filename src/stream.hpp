// SPDX-License-Identifier: MIT
// Block-buffered byte streams over a file descriptor, or over memory for tests.
#pragma once

#include "mapped_input.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace deck {

// Bytes moved per system call, in each direction.
inline constexpr std::size_t stream_block_size = std::size_t{256} * 1024;
// The output buffer has this much behind its block, for the card reader's stores past
// the last card slot (card_slots checks that they fit).
inline constexpr std::size_t output_slack = 128;

// Reads in blocks and lends out the bytes it holds; callers consume them in place. A regular
// file is mapped rather than read, where the system allows it.
class input_stream {
  public:
    explicit input_stream(int fd) noexcept;
    // Serves bytes in pieces of at most chunk_size, as a pipe would.
    input_stream(std::string_view bytes, std::size_t chunk_size) noexcept;
    input_stream(const input_stream&) = delete;
    input_stream& operator=(const input_stream&) = delete;

    // The buffered bytes not consumed yet.
    const char* data() const noexcept { return pos_; }
    std::size_t size() const noexcept { return static_cast<std::size_t>(end_ - pos_); }
    void consume(std::size_t count) noexcept { pos_ += count; }
    // As consume, up to next, a point within the buffered bytes: a reader that kept data()
    // need not load it again after its own stores.
    void consume_to(const char* next) noexcept { pos_ = next; }
    // Keeps the unconsumed bytes, moved to the front, and reads more after them.
    // False at end of input or on a failure, with nothing added.
    bool refill() noexcept;
    // The errno of the failed read, or 0.
    int error() const noexcept { return error_; }

  private:
    enum class mapping { untried, on, off };

    // Maps the next window, or hands over to read() with the bytes still held.
    mapped_input::outcome refill_mapped() noexcept;
    std::size_t read_into(char* dest, std::size_t room) noexcept;

    int fd_ = -1;
    mapping mapping_ = mapping::off;
    mapped_input mapped_;
    std::string_view source_;
    std::size_t chunk_size_ = 0;
    int error_ = 0;
    bool ended_ = false;
    const char* pos_;
    const char* end_;
    alignas(64) char buffer_[stream_block_size];
};

// Collects output in one fixed buffer and writes it out a block at a time. Bytes put past
// the commit point are open: a flush keeps them, so a card can be built where it will be
// written and committed once decided. After the first failed write everything is dropped.
class output_stream {
  public:
    // Takes each flushed block; gives 0, or the errno of a failure.
    using sink_function = int (*)(void* context, const char* bytes, std::size_t count) noexcept;

    explicit output_stream(int fd) noexcept;
    output_stream(sink_function sink, void* context) noexcept
        : sink_(sink), sink_context_(context), next_(buffer_), limit_(buffer_ + stream_block_size)
    {
    }
    // Appends every flushed block to sink. Defined here so that only the code that
    // collects output in memory (the tests) pulls in the string library.
    explicit output_stream(std::string& sink) noexcept
        : sink_([](void* text, const char* bytes, std::size_t count) noexcept {
              static_cast<std::string*>(text)->append(bytes, count);
              return 0;
          }),
          sink_context_(&sink), next_(buffer_), limit_(buffer_ + stream_block_size)
    {
    }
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
    int fd_ = -1;
    sink_function sink_ = nullptr;
    void* sink_context_ = nullptr;
    int error_ = 0;
    char* next_;
    char* limit_;
    alignas(64) char buffer_[stream_block_size + output_slack];
};

} // namespace deck
