// SPDX-License-Identifier: MIT
// The operating system under WASI (preview 1), through wasi-libc: read, write, fstat and
// lseek on the descriptors the runtime hands over. WASI has no signals, no mapping, no file
// system type and no pipe sizes: a file is read in blocks, and a reader gone from a pipe
// is a failed write (EPIPE), as the runtime reports it.
#include "system.hpp"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace deck::os {

void use_binary_standard_streams() noexcept
{
}

transfer read(descriptor fd, char* dest, std::size_t room) noexcept
{
    for (;;) {
        const ssize_t got = ::read(fd, dest, room);
        if (got >= 0)
            return {static_cast<std::size_t>(got), 0};
        if (errno != EINTR)
            return {0, errno};
    }
}

transfer write(descriptor fd, const char* bytes, std::size_t count) noexcept
{
    for (;;) {
        const ssize_t put = ::write(fd, bytes, count);
        if (put > 0)
            return {static_cast<std::size_t>(put), 0};
        if (put == 0)
            return {0, EIO}; // no progress and no reason: give up rather than spin
        if (errno != EINTR)
            return {0, errno};
    }
}

int close(descriptor fd) noexcept
{
    return ::close(fd);
}

int status(descriptor fd, file_status& status) noexcept
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return errno;
    // A pipe shows as a socket stream: WASI's file types have no pipe of their own.
    status.kind = S_ISREG(info.st_mode) ? file_kind::regular : file_kind::other;
    status.size = S_ISREG(info.st_mode) ? info.st_size : 0;
    // The device and inode of the runtime's own fstat, as on the system below it.
    status.identity = {static_cast<std::uint64_t>(info.st_dev), 0, static_cast<std::uint64_t>(info.st_ino)};
    status.identified = true;
    return 0;
}

file_offset offset(descriptor fd) noexcept
{
    return ::lseek(fd, 0, SEEK_CUR);
}

int set_offset(descriptor fd, file_offset at) noexcept
{
    const off_t now = ::lseek(fd, static_cast<off_t>(at), SEEK_SET);
    if (now < 0)
        return errno;
    return now == at ? 0 : EIO;
}

// Holes, memory file systems and pipe sizes matter to a mapping or a pipe's maker only.
file_offset first_hole(descriptor /*fd*/, file_offset /*from*/, int& /*error*/) noexcept
{
    return -1;
}

bool in_memory(descriptor /*fd*/) noexcept
{
    return false;
}

int pipe_buffer_size(descriptor /*fd*/) noexcept
{
    return -1;
}

void set_pipe_buffer_size(descriptor /*fd*/, int /*size*/) noexcept
{
}

std::size_t page_size() noexcept
{
    return 65536; // a page of linear memory
}

// WASI maps no file: every window is refused here, and the stream reads in blocks.
bool install_window_guard() noexcept
{
    return false;
}

const char* map_window(descriptor /*fd*/, file_offset /*start*/, std::size_t /*length*/) noexcept
{
    return nullptr;
}

void unmap_window(const char* /*base*/, std::size_t /*length*/) noexcept
{
}

void guard_window(const char* /*start*/, const char* /*end*/) noexcept
{
}

bool window_lost() noexcept
{
    return false;
}

void forget_window_loss() noexcept
{
}

} // namespace deck::os

// The reasons a read, a write or a status can fail with, worded as on Linux (glibc) where
// wasi-libc words them otherwise ("I/O error"); the link sends strerror here (--wrap), and
// the linker names both functions.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" char* __real_strerror(int error);
extern "C" char* __wrap_strerror(int error)
{
    struct reason {
        int error;
        const char* text;
    };
    static constexpr reason linux_reasons[] = {
        {EIO, "Input/output error"},
        {EDQUOT, "Disk quota exceeded"},
        {EBUSY, "Device or resource busy"},
        {ENOMEM, "Cannot allocate memory"},
        {ENOTCONN, "Transport endpoint is not connected"},
        {ETIMEDOUT, "Connection timed out"},
        {EOVERFLOW, "Value too large for defined data type"},
        {ESPIPE, "Illegal seek"},
        {ENOTSUP, "Operation not supported"},
    };
    for (const reason& known : linux_reasons)
        if (known.error == error)
            return const_cast<char*>(known.text);
    return __real_strerror(error);
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
