// SPDX-License-Identifier: MIT
// The operating system under WASI (preview 1), through wasi-libc: fstat on the descriptors
// the runtime hands over (read, write and lseek are system_descriptors.cpp's). WASI has no
// signals, no mapping and no pipe sizes: a file is read in blocks (maps_files), and a reader
// gone from a pipe is a failed write (EPIPE), as the runtime reports it.
#include "system.hpp"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace deck::os {

void prepare_standard_streams(std::size_t /*pipe_buffer*/) noexcept
{
    // Bytes pass as they are, and a pipe's buffer is the runtime's affair.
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
