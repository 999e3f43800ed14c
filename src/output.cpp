// SPDX-License-Identifier: MIT
// Block-buffered output: the writes on the deck's output.
#include "output.hpp"

#include "system.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace deck {

output_stream::output_stream(os::descriptor fd) noexcept
    : fd_(fd), next_(buffer_), limit_(buffer_ + stream_block_size)
{
}

output_stream::output_stream(sink write, void* context) noexcept
    : sink_(write), sink_context_(context), next_(buffer_), limit_(buffer_ + stream_block_size)
{
}

// Text longer than the buffer goes in pieces that reserve() can grant: from an empty buffer, 600
// KiB is taken as 256, 256 and 88 KiB, each later piece flushing the one before.
void output_stream::write(std::string_view text) noexcept
{
    while (!text.empty()) {
        const std::size_t count = std::min(text.size(), stream_block_size);
        char* room = reserve(count);
        if (room == nullptr)
            return;
        std::memcpy(room, text.data(), count);
        commit(count);
        text.remove_prefix(count);
    }
}

bool output_stream::flush() noexcept
{
    const char* pending = buffer_;
    while (error_ == 0 && pending < next_) {
        const auto count = static_cast<std::size_t>(next_ - pending);
        // A sink takes all the bytes in one call, so nothing is left to loop for.
        if (sink_ != nullptr) {
            error_ = sink_(sink_context_, pending, count);
            break;
        }
        const os::transfer put = os::write(fd_, pending, count);
        // A write may take only part of the bytes; the loop resumes at the first one not taken.
        pending += put.count;
        error_ = put.error;
    }
    // Emptied after a failure too; error_ stays set, so reserve() keeps returning null.
    next_ = buffer_;
    return error_ == 0;
}

} // namespace deck
