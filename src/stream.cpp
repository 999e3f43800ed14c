// SPDX-License-Identifier: MIT
// Block-buffered byte streams: the reads and writes on the deck's descriptors. Mapping a
// regular file is mapped_input's part.
#include "stream.hpp"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace deck {

input_stream::input_stream(int fd, mapping_window window) noexcept
    : fd_(fd), window_size_(window.bytes), mapping_(mapping::untried), pos_(buffer_), end_(buffer_)
{
}

input_stream::input_stream(source read, void* context) noexcept
    : source_(read), source_context_(context), pos_(buffer_), end_(buffer_)
{
}

bool input_stream::refill() noexcept
{
    assert(size() < refill_held_limit);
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
    struct stat status {};
    if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode))
        return mapped_input::outcome::ended;
    // A file that reports no size (as many under /proc do) is read as far as read() goes.
    const off_t offset = ::lseek(fd_, 0, SEEK_CUR);
    if (offset < 0 || status.st_size == 0)
        return mapped_input::outcome::ended;
    left_ = std::max<off_t>(status.st_size - offset, 0);
    if (left_ == 0)
        return mapped_input::outcome::ended;
#ifdef __linux__
    // A file in memory (tmpfs, a memfd) is read with read(): a hole may be punched in it at any
    // time, and a mapping read over a hole would give it memory again. Nor is a mapping any
    // faster there.
    struct statfs file_system {};
    if (::fstatfs(fd_, &file_system) == 0 && file_system.f_type == TMPFS_MAGIC)
        return mapped_input::outcome::ended;
#endif
    // A hole of a file on tmpfs gets memory of its own when a mapping of it is read, where
    // read() gives zeros and leaves it a hole: reading a file must not change what it holds.
    // A file seen through a union mount does not say that it lies on tmpfs.
    const off_t hole = ::lseek(fd_, offset, SEEK_HOLE);
    if (hole >= 0 && ::lseek(fd_, offset, SEEK_SET) != offset) {
        error_ = errno;
        ended_ = true;
        return mapped_input::outcome::failed;
    }
    if (hole >= 0 && hole < status.st_size)
        return mapped_input::outcome::ended;
    return mapped_.open({fd_, offset, status.st_size}, window_size_, bytes);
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
        room = static_cast<std::size_t>(std::min<off_t>(left_, static_cast<off_t>(room)));
    for (;;) {
        const ssize_t got = ::read(fd_, dest, room);
        if (got > 0) {
            if (left_ > 0)
                left_ -= got;
            return static_cast<std::size_t>(got);
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error_ = errno;
        else if (left_ > 0)
            error_ = EIO; // the file shrank: its lost bytes are a failed read, as when mapped
        ended_ = true;
        return 0;
    }
}

output_stream::output_stream(int fd) noexcept : fd_(fd), next_(buffer_), limit_(buffer_ + stream_block_size)
{
}

output_stream::output_stream(sink write, void* context) noexcept
    : sink_(write), sink_context_(context), next_(buffer_), limit_(buffer_ + stream_block_size)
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
