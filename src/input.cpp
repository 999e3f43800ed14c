// SPDX-License-Identifier: MIT
// Block-buffered input: the reads on the deck's input. Mapping a regular file is
// mapped_input's part.
#include "input.hpp"

#include "mapped_input.hpp"
#include "system.hpp"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>

namespace deck {

input_stream::input_stream(os::descriptor fd, mapping_window window) noexcept
    : fd_(fd), window_size_(window.bytes), mapping_(mapping::untried), pos_(buffer_), end_(buffer_)
{
}

input_stream::input_stream(source read, void* context) noexcept
    : source_(read), source_context_(context), pos_(buffer_), end_(buffer_)
{
}

// A refill keeps what is held, less than a window, which a mapped window of the smallest page
// still brings more after; the last bytes and their padding fit in the buffer.
static_assert(read_window < 4096 / 2 && 2 * read_window <= stream_block_size);

read_position input_stream::next_window(read_position at) noexcept
{
    pos_ = std::min(at.data(), end_);
    // The buffer holds the input's last bytes already.
    if (padded_)
        return position();
    while (size() < read_window && refill()) {
    }
    if (size() >= read_window)
        return position();
    // After a failed read the lines read whole are still input, but not the line it cut.
    std::size_t last = size();
    if (error_ != 0)
        while (last > 0 && pos_[last - 1] != padding_byte)
            --last;
    if (last == 0)
        return position();
    // A window's worth of line ends after them: from any of the last bytes a reader finds a
    // line end within its window, at the latest where the input ends.
    std::memmove(buffer_, pos_, last);
    std::memset(buffer_ + last, padding_byte, read_window);
    pos_ = buffer_;
    end_ = buffer_ + last;
    padded_ = true;
    return position();
}

std::optional<read_position> input_stream::past_line(read_position at) noexcept
{
    for (;;) {
        at = next_window(at);
        // In the last bytes, the padding's first line end ends a last line.
        const std::size_t look = padded_ ? size() + 1 : size();
        if (const void* found = std::memchr(pos_, padding_byte, look))
            return position_of(static_cast<const char*>(found) + 1);
        if (!at.has_window())
            return error_ == 0 ? std::optional(at) : std::nullopt;
        // All of it is the line's.
        at = position_of(end_);
    }
}

bool input_stream::refill() noexcept
{
    assert(size() < read_window);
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

mapped_input::outcome input_stream::open_mapped(mapped_input::window& bytes) noexcept
{
    os::file_status status;
    if (os::status(fd_, status) != 0 || status.kind != os::file_kind::regular)
        return mapped_input::outcome::ended;
    // A file that reports no size (as many under /proc do) is read as far as read() goes.
    const os::file_offset offset = os::offset(fd_);
    if (offset < 0 || status.size == 0)
        return mapped_input::outcome::ended;
    left_ = std::max<os::file_offset>(status.size - offset, 0);
    if (left_ == 0)
        return mapped_input::outcome::ended;
    // A file in memory is read with read(): a hole may be punched in it at any time. Nor is a
    // mapping any faster there.
    if (os::in_memory(fd_))
        return mapped_input::outcome::ended;
    // A hole of a file on tmpfs gets memory of its own when a mapping of it is read, where
    // read() gives zeros and leaves it a hole: reading a file must not change what it holds.
    // A file seen through a union mount does not say that it lies on tmpfs.
    int error = 0;
    const os::file_offset hole = os::first_hole(fd_, offset, error);
    if (error != 0) {
        error_ = error;
        ended_ = true;
        return mapped_input::outcome::failed;
    }
    if (hole >= 0 && hole < status.size)
        return mapped_input::outcome::ended;
    return mapped_.open({fd_, offset, status.size}, window_size_, bytes);
}

mapped_input::outcome input_stream::refill_mapped() noexcept
{
    mapped_input::window bytes{pos_, end_};
    const mapped_input::outcome outcome =
        mapping_ == mapping::untried ? open_mapped(bytes) : mapped_.next(bytes);
    switch (outcome) {
    case mapped_input::outcome::mapped:
        mapping_ = mapping::on;
        pos_ = bytes.data;
        end_ = bytes.end;
        break;
    case mapped_input::outcome::failed:
        if (error_ == 0)
            error_ = mapped_.error();
        ended_ = true;
        break;
    case mapped_input::outcome::ended: {
        // read() goes on from the file offset, which is just past the bytes still held.
        const std::size_t kept = size();
        std::memcpy(buffer_, pos_, kept);
        pos_ = buffer_;
        end_ = buffer_ + kept;
        if (mapping_ == mapping::on)
            left_ = mapped_.file_size() - mapped_.mapped_end();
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
    if (source_ != nullptr) {
        const std::size_t count = source_(source_context_, dest, room, error_);
        ended_ = count == 0;
        return count;
    }
    if (left_ == 0) {
        ended_ = true;
        return 0;
    }
    if (left_ > 0)
        room = static_cast<std::size_t>(std::min<os::file_offset>(left_, static_cast<os::file_offset>(room)));
    const os::transfer got = os::read(fd_, dest, room);
    if (got.count > 0) {
        if (left_ > 0)
            left_ -= static_cast<os::file_offset>(got.count);
        return got.count;
    }
    error_ = got.error;
    if (error_ == 0 && left_ > 0)
        error_ = EIO; // the file shrank: its lost bytes are a failed read, as when mapped
    ended_ = true;
    return 0;
}

} // namespace deck
