// SPDX-License-Identifier: MIT
// Large pipe buffers for the standard streams.
#include "pipe_size.hpp"

#include "system.hpp"

namespace deck {

namespace {

// A pipe's default buffer is 64 KiB; 1 MiB is the most an unprivileged process may ask for
// by Linux's default limit (fs.pipe-max-size).
constexpr int large_pipe_buffer = 1 << 20;

} // namespace

void enlarge_pipe(os::descriptor fd) noexcept
{
    // A pipe already as large, or larger, is left as it is.
    const int size = os::pipe_buffer_size(fd);
    if (size >= 0 && size < large_pipe_buffer)
        os::set_pipe_buffer_size(fd, large_pipe_buffer);
}

} // namespace deck
