// SPDX-License-Identifier: MIT
// Block-buffered input: the reads and the mapped windows of the deck's input.
#include "input.hpp"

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
    keep_unread(last);
    std::memset(buffer_ + last, padding_byte, read_window);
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
        switch (mapping_ == mapping::untried ? map_first() : map_next()) {
        case map_step::mapped:
            return true;
        case map_step::failed:
            return false;
        case map_step::read_instead:
            break;
        }
    }
    keep_unread(size());
    const std::size_t got = read_into(buffer_ + size(), stream_block_size - size());
    end_ += got;
    return got != 0;
}

void input_stream::keep_unread(std::size_t count) noexcept
{
    std::memmove(buffer_, pos_, count);
    pos_ = buffer_;
    end_ = buffer_ + count;
}

input_stream::map_step input_stream::map_first() noexcept
{
    os::file_status status;
    os::file_offset offset = 0;
    // A file that reports no size (as many under /proc do) is read as far as read() goes.
    if (os::status(fd_, status) != 0 || status.kind != os::file_kind::regular || status.size == 0 ||
        os::offset(fd_, offset) != 0)
        return read_instead();
    file_size_ = status.size;
    left_ = std::max<os::file_offset>(status.size - offset, 0);
    if constexpr (os::maps_files) {
        bool mappable = false;
        if (const int error = os::may_map(fd_, offset, mappable); error != 0)
            return fail(error);
        const std::size_t page = os::page_size();
        if (left_ == 0 || !mappable || page == 0)
            return read_instead();
        // Whole pages, and at least one: a window of half a page could not bring the bytes
        // after those the reader holds at a refill.
        window_size_ = std::max(page, window_size_ - window_size_ % page);
        return map_from(offset);
    }
    return read_instead();
}

input_stream::map_step input_stream::map_next() noexcept
{
    if constexpr (os::maps_files) {
        if (window_.lost())
            return fail(EIO);
        if (window_start_ + static_cast<os::file_offset>(window_.size()) < file_size_)
            return map_from(window_start_ + (pos_ - window_.data()));
    }
    // All the bytes there were at the start are mapped. A file that shrank since may have
    // shown zeros for its lost tail, within the last page, without any fault.
    if (const int error = shrink_error(); error != 0)
        return fail(error);
    return read_instead();
}

input_stream::map_step input_stream::map_from(os::file_offset from) noexcept
{
    if constexpr (os::maps_files) {
        const auto page = static_cast<os::file_offset>(os::page_size());
        const auto window = static_cast<os::file_offset>(window_size_);
        const os::file_offset start = from - from % page;
        // Windows end on multiples of the window size, so that a window of whole folios maps
        // them whole; the page of the bytes held comes along in front. A window that would
        // bring less than a page after them runs to the next end: none maps more than a window
        // and a page, so that the pages resident stay within the documented peak from any
        // offset.
        os::file_offset end = from - from % window + window;
        if (end - from < page)
            end += window;
        const auto length = static_cast<std::size_t>(std::min(end, file_size_) - start);
        if (window_.map(fd_, start, length) != 0)
            return read_instead();
        window_start_ = start;
        mapping_ = mapping::on;
        pos_ = window_.data() + (from - start);
        end_ = window_.data() + length;
        if (const int error = os::set_offset(fd_, start + static_cast<os::file_offset>(length)); error != 0)
            return fail(error);
        return map_step::mapped;
    }
    return read_instead();
}

input_stream::map_step input_stream::read_instead() noexcept
{
    // read() goes on from the file offset, which is just past the bytes still held.
    keep_unread(size());
    if (mapping_ == mapping::on)
        left_ = file_size_ - window_start_ - static_cast<os::file_offset>(window_.size());
    if constexpr (os::maps_files)
        window_.unmap();
    mapping_ = mapping::off;
    return map_step::read_instead;
}

input_stream::map_step input_stream::fail(int error) noexcept
{
    if (error_ == 0)
        error_ = error;
    ended_ = true;
    return map_step::failed;
}

int input_stream::shrink_error() const noexcept
{
    os::file_status status;
    if (const int error = os::status(fd_, status); error != 0)
        return error;
    return status.size < file_size_ ? EIO : 0;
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
    // The file shrank, and its lost bytes are a failed read, as when mapped; or it reports
    // more than it holds, and this is its end.
    if (error_ == 0 && left_ > 0)
        error_ = shrink_error();
    ended_ = true;
    return 0;
}

} // namespace deck
