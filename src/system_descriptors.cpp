// SPDX-License-Identifier: MIT
// The operations on descriptors that POSIX systems and WASI's C library give alike: read,
// write, close and the file offset, and the arguments, which both hand over as bytes.
#include "system.hpp"

#include <cerrno>
#include <unistd.h>

namespace deck::os {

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
    return ::close(fd) == 0 ? 0 : errno;
}

int offset(descriptor fd, file_offset& at) noexcept
{
    const off_t now = ::lseek(fd, 0, SEEK_CUR);
    if (now < 0)
        return errno;
    at = now;
    return 0;
}

// The bytes the caller gave: exec's, as a file name is, or WASI's, which are UTF-8 already.
void utf8_arguments(int& /*argc*/, char**& /*argv*/) noexcept
{
}

} // namespace deck::os
