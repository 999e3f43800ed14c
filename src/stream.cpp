// SPDX-License-Identifier: MIT
// Block-buffered byte streams: the only place that makes system calls on the deck.
#include "stream.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace deck {

input_stream::input_stream(int fd) noexcept
    : fd_(fd), mapping_(mapping::untried), pos_(buffer_), end_(buffer_)
{
}

input_stream::input_stream(std::string_view bytes, std::size_t chunk_size) noexcept
    : source_(bytes), chunk_size_(std::max<std::size_t>(chunk_size, 1)), pos_(buffer_), end_(buffer_)
{
}

bool input_stream::refill() noexcept
{
    if (mapping_ != mapping::off && !ended_) {
        switch (refill_mapped()) {
        case mapped_input::outcome::mapped:
            return true;
        case mapped_input::outcome::failed:
            return false;
        case mapped_input::outcome::ended:
            break;
        }
    }
    const std::size_t kept = size();
    std::memmove(buffer_, pos_, kept);
    pos_ = buffer_;
    end_ = buffer_ + kept;
    const std::size_t got = read_into(buffer_ + kept, stream_block_size - kept);
    end_ += got;
    return got != 0;
}

mapped_input::outcome input_stream::refill_mapped() noexcept
{
    mapped_input::window bytes{pos_, end_};
    const mapped_input::outcome outcome =
        mapping_ == mapping::untried ? mapped_.open(fd_, bytes) : mapped_.next(bytes);
    switch (outcome) {
    case mapped_input::outcome::mapped:
        mapping_ = mapping::on;
        pos_ = bytes.data;
        end_ = bytes.end;
        break;
    case mapped_input::outcome::failed:
        error_ = mapped_.error();
        ended_ = true;
        break;
    case mapped_input::outcome::ended: {
        // read() goes on from the file offset, which is just past the bytes still held.
        const std::size_t kept = size();
        std::memcpy(buffer_, pos_, kept);
        pos_ = buffer_;
        end_ = buffer_ + kept;
        mapped_.unmap();
        mapping_ = mapping::off;
        break;
    }
    }
    return outcome;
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
            error_ = sink_(sink_context_, pending, count);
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

} // namespace deck
