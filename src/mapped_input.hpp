// SPDX-License-Identifier: MIT
// A regular file read through windows of it mapped into memory: its bytes reach the reader
// without the copy that read() makes.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace deck {

// The bytes of a regular file from its offset on, a window of them mapped read-only at a time.
// The file offset is kept at the end of the bytes mapped, where read() would have left it.
// A file that shrinks while mapped is a failed read, not a fatal signal: one process maps
// one file at a time this way (the bus error guard watches the window mapped last).
class mapped_input {
  public:
    // The bytes of one window, from the first the reader has not consumed.
    struct window {
        const char* data;
        const char* end;
    };
    enum class outcome {
        mapped, // the next window is mapped
        ended,  // no more to map (the file's size at the start is reached) or mapping failed:
                // read() goes on from the file offset
        failed, // the file shrank, or its offset could not be set: error() tells why
    };

    mapped_input() noexcept = default;
    mapped_input(const mapped_input&) = delete;
    mapped_input& operator=(const mapped_input&) = delete;
    ~mapped_input() { unmap(); }

    // Maps the first window of fd when it is a regular file with bytes past its offset.
    outcome open(int fd, window& bytes) noexcept;
    // Maps the window that starts at the page of bytes.data, a point in the current window,
    // so that the bytes from there on are kept and more follow them.
    outcome next(window& bytes) noexcept;
    // Unmaps the current window, once the reader holds nothing in it.
    void unmap() noexcept;
    int error() const noexcept { return error_; }

  private:
    outcome map_from(off_t from, window& bytes) noexcept;
    outcome fail(int error) noexcept;

    int fd_ = -1;
    off_t file_size_ = 0;
    // The current window: its place in the file and in memory.
    off_t start_ = 0;
    std::size_t length_ = 0;
    char* base_ = nullptr;
    int error_ = 0;
};

} // namespace deck
