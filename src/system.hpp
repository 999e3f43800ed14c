// SPDX-License-Identifier: MIT
// The operating system as deck uses it: the few operations on its open files, its standard
// streams and, where the system maps files, its mapped windows. One implementation per system
// (system_posix.cpp, system_windows.cpp); the build takes the one of its target. Every
// operation gives 0 or an errno value, or a result that carries one, so that each system's
// reasons read as the C library words them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace deck::os {

// An open file of the process, by the C library's number for it.
using descriptor = int;
inline constexpr descriptor standard_input = 0;
inline constexpr descriptor standard_output = 1;

// A place or a size in a file, in bytes; 64 bits on every target.
using file_offset = std::int64_t;

// Makes the standard streams ready for blocks, before anything is read or written: they carry
// bytes as they are, with no line-end translation either way, and a pipe on one of them gets
// a buffer of pipe_buffer bytes where the system lets a process choose and its buffer is
// smaller. A refusal changes nothing.
void prepare_standard_streams(std::size_t pipe_buffer) noexcept;

// What a read or a write moved: count bytes, or none with error set (0 at end of input).
struct transfer {
    std::size_t count;
    int error;
};

// Reads up to room (more than 0) bytes into dest, waiting for at least one; count 0 with
// error 0 at end of input. An interrupted read is made again.
transfer read(descriptor fd, char* dest, std::size_t room) noexcept;

// Writes up to count (more than 0) bytes: some of them, or none with the error. An
// interrupted write is made again; a reader gone from a pipe is a failed write (EPIPE)
// where the system does not end the process for it.
transfer write(descriptor fd, const char* bytes, std::size_t count) noexcept;

// Closes fd: 0, or the errno of the failure (EBADF for a descriptor that was not open).
int close(descriptor fd) noexcept;

enum class file_kind {
    regular,
    pipe,
    other, // a terminal, a device, a directory, ...
};

// Which file it is: equal for two descriptors of one file, whatever the ways it was opened.
struct file_identity {
    std::uint64_t volume = 0;
    std::uint64_t id_high = 0;
    std::uint64_t id_low = 0;
    friend bool operator==(const file_identity&, const file_identity&) = default;
};

struct file_status {
    file_kind kind = file_kind::other;
    // The size of a regular file as the system reports it, which may be more than it holds
    // (a sysfs file says 4096); 0 for others, and for a file that reports none.
    file_offset size = 0;
    file_identity identity{};
    // Whether identity was told: some systems cannot tell it for every file.
    bool identified = false;
};

// The status of the open file fd; 0, or the errno of the failed query.
int status(descriptor fd, file_status& status) noexcept;

// Puts the file offset of fd in at; 0, or the errno of the failure (ESPIPE where it has
// none, as a pipe).
int offset(descriptor fd, file_offset& at) noexcept;

// Replaces argc and argv, as main received them, by the arguments as the system was given
// them, each in UTF-8; where the system passes arguments as bytes, it changes nothing.
void utf8_arguments(int& argc, char**& argv) noexcept;

// Whether this system maps files. Where it does not, a regular file is read like any other,
// and may_map, page_size, set_offset and mapped_window are neither defined nor used.
#if defined(_WIN32) || defined(__wasi__)
inline constexpr bool maps_files = false;
#else
inline constexpr bool maps_files = true;
#endif

// Whether the regular file fd may be read through a mapping from `from` on, leaving what the
// file holds as it was: not where a page read through a mapping takes memory of its own that
// read() leaves a hole (a file in memory, a hole, a punch that may come while deck reads).
// Sets mappable; 0, or the errno when the file offset could not be left at from.
int may_map(descriptor fd, file_offset from, bool& mappable) noexcept;

// The size of a page of memory, or 0 where it cannot be told.
std::size_t page_size() noexcept;

// Moves the file offset of fd to at; 0, or the errno of the failure.
int set_offset(descriptor fd, file_offset at) noexcept;

// A window of a regular file mapped read-only, and guarded: a page of it that the file no
// longer holds (it shrank) reads as zeros and marks the window lost, where it would otherwise
// end the process with a bus error. The guard watches one window, the one mapped last, so a
// process reads one file this way at a time.
class mapped_window {
  public:
    mapped_window() noexcept = default;
    mapped_window(const mapped_window&) = delete;
    mapped_window& operator=(const mapped_window&) = delete;
    ~mapped_window()
    {
        if constexpr (maps_files)
            unmap();
    }

    // Maps length bytes of fd from start, a multiple of the page size, in place of the window
    // held, which is kept when this fails; 0, or the errno of the failure.
    int map(descriptor fd, file_offset start, std::size_t length) noexcept;
    // Unmaps the window held, if any.
    void unmap() noexcept;
    const char* data() const noexcept { return base_; }
    std::size_t size() const noexcept { return length_; }
    // Whether a page of the window was lost since it was mapped.
    bool lost() const noexcept;

  private:
    const char* base_ = nullptr;
    std::size_t length_ = 0;
};

} // namespace deck::os
