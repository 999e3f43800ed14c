// SPDX-License-Identifier: MIT
// Block-buffered byte streams: the only place that makes system calls on the deck.
#include "stream.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

input_stream::input_stream(int fd) noexcept : fd_(fd), pos_(buffer_), end_(buffer_)
{
}

input_stream::input_stream(std::string_view bytes, std::size_t chunk_size) noexcept
    : source_(bytes), chunk_size_(std::max<std::size_t>(chunk_size, 1)), pos_(buffer_), end_(buffer_)
{
}

bool input_stream::refill() noexcept
{
    const std::size_t kept = size();
    std::memmove(buffer_, pos_, kept);
    pos_ = buffer_;
    end_ = buffer_ + kept;
    const std::size_t got = read_into(buffer_ + kept, stream_block_size - kept);
    end_ += got;
    return got != 0;
}

std::size_t input_stream::read_into(char* dest, std::size_t room) noexcept
{
    if (ended_ || room == 0)
        return 0;
    if (fd_ < 0) {
        const std::size_t count = std::min({room, chunk_size_, source_.size()});
        std::memcpy(dest, source_.data(), count);
        source_.remove_prefix(count);
        ended_ = count == 0;
        return count;
    }
    for (;;) {
        const ssize_t got = ::read(fd_, dest, room);
        if (got > 0)
            return static_cast<std::size_t>(got);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error_ = errno;
        ended_ = true;
        return 0;
    }
}

output_stream::output_stream(int fd) noexcept : fd_(fd), next_(buffer_), limit_(buffer_ + stream_block_size)
{
}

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
        if (sink_ != nullptr) {
            sink_(sink_context_, pending, count);
            break;
        }
        const ssize_t put = ::write(fd_, pending, count);
        if (put > 0)
            pending += put;
        else if (put == 0)
            error_ = EIO; // no progress and no reason: give up rather than spin
        else if (errno != EINTR)
            error_ = errno;
    }
    next_ = buffer_;
    return error_ == 0;
}
