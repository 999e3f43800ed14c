// SPDX-License-Identifier: MIT
// Block-buffered input over a file descriptor, mapped where that costs the file nothing, or
// over a source the caller gives (the tests' memory): a window of read_window bytes from any
// unread byte, and the read position.
#pragma once

#include "output.hpp"
#include "system.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace deck {

// The input's promise: this many bytes can be read from any unread byte, the input's end
// padded with line ends. A card, and enough after it to take in its line end even after a
// CR or a few more bytes.
inline constexpr std::size_t read_window = 96;
inline constexpr char padding_byte = '\n';

// A place in the input from which to read, and how far the bytes from it may be read:
// handed out by value, so that a hot loop keeps it in registers while it stores through
// char pointers, which the compiler must assume reach the stream.
class read_position {
  public:
    const char* data() const noexcept { return data_; }
    // Whether read_window bytes can be read from data() on; once not, input_stream's
    // next_window() brings them.
    bool has_window() const noexcept { return reinterpret_cast<std::uintptr_t>(data_) <= last_window_start_; }
    // The same bytes from next on: a place within the window, or just past its line end.
    // A page ahead is fetched, so that the first touch of each page of a mapped file does not
    // wait for memory; that address may lie past the buffer, where a pointer formed would be
    // undefined, so it is worked out as a number.
    read_position moved_to(const char* next) const noexcept
    {
        const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(next) + prefetch_distance;
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        __builtin_prefetch(reinterpret_cast<const char*>(ahead));
        return {next, last_window_start_};
    }

  private:
    friend class input_stream;

    static constexpr std::uintptr_t prefetch_distance = 4096;

    read_position(const char* data, std::uintptr_t last_window_start) noexcept
        : data_(data), last_window_start_(last_window_start)
    {
    }

    const char* data_;
    // The last place a window starts, as a number: with less than a window buffered it lies
    // before the bytes.
    std::uintptr_t last_window_start_;
};

// The window a reader sees of a mapped file, by default. Windows end on multiples of it, so
// that each maps whole page-cache folios of up to its size. On a 1 GiB deck, 1 MiB windows
// took a third longer than 2 MiB ones; larger ones gained nothing that a shared machine
// could measure, and hold more of the file resident.
inline constexpr std::size_t default_window_size = std::size_t{2} << 20;

// How much of a regular file is mapped at once, rounded down to whole pages (one at least).
struct mapping_window {
    std::size_t bytes = default_window_size;
};

// Reads in blocks and lends out the bytes it holds; callers consume them in place. A regular
// file is read up to the size it had at the start: bytes written to it since, by deck itself
// among others, are not input. It is mapped, a mapping_window at a time, where that costs the
// file nothing; the file offset is kept where read() would have left it. A file that shrinks
// while it is mapped is a failed read, not a fatal signal.
class input_stream {
  public:
    // Puts up to room bytes at dest and returns how many: 0 at the end of input, with error
    // set to an errno when that end is a failure.
    using source = std::size_t (*)(void* context, char* dest, std::size_t room, int& error) noexcept;

    // window: see mapping_window; the tests take small ones.
    explicit input_stream(os::descriptor fd, mapping_window window = {}) noexcept;
    input_stream(source read, void* context) noexcept;
    input_stream(const input_stream&) = delete;
    input_stream& operator=(const input_stream&) = delete;

    // Where reading starts: the first unread byte.
    read_position position() const noexcept { return position_of(pos_); }
    // The bytes before at are read; a window from at.data() on, which is data() of the
    // position returned. At the end of input the last bytes come padded with line ends;
    // after a failed read, only the lines it read whole. No window once no such byte is left
    // (error() tells whether the input failed).
    read_position next_window(read_position at) noexcept;
    // Past the line end of a line that runs on at at, across windows; at the end of input
    // (with no failure) a last line ends there. Nothing when the input failed first.
    std::optional<read_position> past_line(read_position at) noexcept;
    // The errno of the failed read, or 0.
    int error() const noexcept { return error_; }

  private:
    enum class mapping { untried, on, off };
    // What a step of the mapping did: the next window mapped, the input handed over to read()
    // with the bytes held, or a failure.
    enum class map_step { mapped, read_instead, failed };

    // A window from each of the last bytes once they are padded, none from where they end.
    read_position position_of(const char* data) const noexcept
    {
        return {data, reinterpret_cast<std::uintptr_t>(end_) - (padded_ ? 1 : read_window)};
    }
    std::size_t size() const noexcept { return static_cast<std::size_t>(end_ - pos_); }

    // Keeps the unread bytes, fewer than read_window, and reads or maps more after them; they
    // may move. False at end of input or on a failure, with nothing added.
    bool refill() noexcept;
    // Moves the first count unread bytes to the start of the buffer, and ends them there.
    void keep_unread(std::size_t count) noexcept;
    // Sets the size read() may take from a regular file, and maps its first window where the
    // file may be mapped.
    map_step map_first() noexcept;
    // Maps the next window, the bytes from pos_ first, or hands over to read() with them.
    map_step map_next() noexcept;
    map_step map_from(os::file_offset from) noexcept;
    // Goes on with read() from the file offset, the bytes held kept.
    map_step read_instead() noexcept;
    map_step fail(int error) noexcept;
    std::size_t read_into(char* dest, std::size_t room) noexcept;
    // The error of a regular file that ended before the size it had at the start: EIO when it
    // shrank, 0 when it reports more than it holds (as sysfs files do).
    int shrink_error() const noexcept;

    os::descriptor fd_ = -1;
    source source_ = nullptr;
    void* source_context_ = nullptr;
    std::size_t window_size_ = 0;
    mapping mapping_ = mapping::off;
    os::mapped_window window_;
    // The current window's place in the file.
    os::file_offset window_start_ = 0;
    // The size of a regular file at the start, and what is left of it to read(); negative:
    // no bound.
    os::file_offset file_size_ = 0;
    os::file_offset left_ = -1;
    int error_ = 0;
    bool ended_ = false;
    // The last bytes are in the buffer with their padding.
    bool padded_ = false;
    const char* pos_;
    const char* end_;
    alignas(64) char buffer_[stream_block_size];
};

} // namespace deck
