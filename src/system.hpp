// SPDX-License-Identifier: MIT
// The operating system as deck uses it: the few operations on its open files, its mapped
// windows and its standard streams. One implementation per system (system_posix.cpp,
// system_windows.cpp); the build takes the one of its target. Every failure is told as an
// errno value, so that each system's reasons read as the C library words them.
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

// Makes the standard streams carry bytes as they are, with no line-end translation either
// way, before anything is read or written; where the system translates nothing, it does
// nothing.
void use_binary_standard_streams() noexcept;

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

// Closes fd: 0, or -1 with errno set (EBADF for a descriptor that was not open).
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
    // The size of a regular file; 0 for others, and for a file that reports none.
    file_offset size = 0;
    file_identity identity{};
    // Whether identity was told: some systems cannot tell it for every file.
    bool identified = false;
};

// The status of the open file fd; 0, or the errno of the failed query.
int status(descriptor fd, file_status& status) noexcept;

// The file offset of fd, or -1 where it has none (a pipe) or the query fails.
file_offset offset(descriptor fd) noexcept;

// Moves the file offset of fd to at; 0, or the errno of the failure.
int set_offset(descriptor fd, file_offset at) noexcept;

// The first hole in the file at or after from (its end where it has none), or -1 where the
// system cannot tell. The file offset is left at from; error is set when it could not be
// put back there.
file_offset first_hole(descriptor fd, file_offset from, int& error) noexcept;

// Whether fd's file lies in memory (tmpfs, a memfd), where a hole may be punched at any time
// and a mapping read over it would give it memory again; false where the system cannot tell.
bool in_memory(descriptor fd) noexcept;

// The size of fd's pipe buffer, or -1 where fd is no pipe or the system cannot tell.
int pipe_buffer_size(descriptor fd) noexcept;
// Asks for a pipe buffer of size bytes; the system may refuse, which changes nothing.
void set_pipe_buffer_size(descriptor fd, int size) noexcept;

// Mapped windows of a regular file, read-only. Where the system maps none, page_size()
// still answers and map_window() answers null: the file is then read.

// The size of a page of memory, or 0 where it cannot be told.
std::size_t page_size() noexcept;

// Installs, once, the guard that turns a fault on a page of the guarded window into zeros
// there and a noted loss (window_lost()), for a mapped file that shrank; any other fault
// ends the process as it would without the guard. Each call also lets the fault through a
// signal mask the process inherited. False where it cannot be installed: no window is to be
// mapped then.
bool install_window_guard() noexcept;

// Maps length bytes of fd from start, a multiple of the page size; null when not mapped.
const char* map_window(descriptor fd, file_offset start, std::size_t length) noexcept;
// Unmaps a window that map_window gave.
void unmap_window(const char* base, std::size_t length) noexcept;

// The guard watches the bytes from start to end, the window mapped last; null for none.
void guard_window(const char* start, const char* end) noexcept;
// Whether the guard has met a fault in a window since forget_window_loss() was called last.
bool window_lost() noexcept;
// Forgets a loss met in a window of another file.
void forget_window_loss() noexcept;

// Replaces argc and argv, as main received them, by the arguments as the system was given
// them, each in UTF-8; where the system passes arguments as bytes, it changes nothing.
void utf8_arguments(int& argc, char**& argv) noexcept;

} // namespace deck::os
