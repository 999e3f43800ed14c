// SPDX-License-Identifier: MIT
// A regular file read through windows of it mapped into memory: its bytes reach the reader
// without the copy that read() makes.
#pragma once

#include "system.hpp"

#include <cstddef>

namespace deck {

// The window a reader sees of a mapped file, by default. Windows end on multiples of it, so
// that each maps whole page-cache folios of up to its size. On a 1 GiB deck, 1 MiB windows
// took a third longer than 2 MiB ones; larger ones gained nothing that a shared machine
// could measure, and hold more of the file resident.
inline constexpr std::size_t default_window_size = std::size_t{2} << 20;

// The bytes of a regular file from an offset up to the size it had at the start, a window of
// them at a time, mapped read-only. The file offset is kept at the end of the bytes mapped,
// where read() would have left it. A file that shrinks while mapped is a failed read, not a
// fatal signal: one process maps one file at a time this way (the bus error guard watches
// the mapping made last).
class mapped_input {
  public:
    // The bytes of one window, from the first the reader has not consumed.
    struct window {
        const char* data;
        const char* end;
    };
    enum class outcome {
        mapped, // the next window is mapped
        ended,  // no more to map (mapped_end() is the size at the start) or mapping failed:
                // read() may go on from the file offset, mapped_end()
        failed, // the file shrank, or its offset could not be set: error() tells why
    };

    mapped_input() noexcept = default;
    mapped_input(const mapped_input&) = delete;
    mapped_input& operator=(const mapped_input&) = delete;
    ~mapped_input() { unmap(); }

    // An open file's bytes from offset to size.
    struct file_bytes {
        os::descriptor fd;
        os::file_offset offset;
        os::file_offset size;
    };
    // Maps the first window of file, window_size (a multiple of the page size) at a time.
    outcome open(file_bytes file, std::size_t window_size, window& bytes) noexcept;
    // The window after the current one, from bytes.data, a point in it with fewer than half a
    // page after it: the bytes from there on are kept and more follow them.
    outcome next(window& bytes) noexcept;
    // Unmaps the current window, once the reader holds nothing in it.
    void unmap() noexcept;
    // The file offset past the last byte mapped.
    os::file_offset mapped_end() const noexcept { return start_ + static_cast<os::file_offset>(length_); }
    // The size the file had at open().
    os::file_offset file_size() const noexcept { return file_size_; }
    int error() const noexcept { return error_; }

  private:
    outcome map_from(os::file_offset from, window& bytes) noexcept;
    outcome fail(int error) noexcept;

    os::descriptor fd_ = -1;
    os::file_offset file_size_ = 0;
    std::size_t window_size_ = 0;
    // The current window: its place in the file and in memory.
    os::file_offset start_ = 0;
    std::size_t length_ = 0;
    const char* base_ = nullptr;
    int error_ = 0;
};

} // namespace deck
