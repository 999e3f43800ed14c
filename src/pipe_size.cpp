// SPDX-License-Identifier: MIT
// Large pipe buffers for the standard streams.
#include "pipe_size.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace deck {

namespace {

// A pipe's default buffer is 64 KiB; 1 MiB is the most an unprivileged process may ask for
// by Linux's default limit (fs.pipe-max-size).
constexpr int pipe_buffer_size = 1 << 20;

} // namespace

void enlarge_pipe(int fd) noexcept
{
#ifdef F_SETPIPE_SZ
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode))
        return;
    // A pipe already as large, or larger, is left as it is.
    const int size = ::fcntl(fd, F_GETPIPE_SZ);
    if (size >= 0 && size < pipe_buffer_size)
        static_cast<void>(::fcntl(fd, F_SETPIPE_SZ, pipe_buffer_size));
#else
    static_cast<void>(fd);
#endif
}

} // namespace deck
