// SPDX-License-Identifier: MIT
// A regular file read through mapped windows; the system's guard turns the file
// shrinking under them into a failed read.
#include "mapped_input.hpp"

#include "system.hpp"

#include <algorithm>
#include <cerrno>

namespace deck {

mapped_input::outcome mapped_input::open(file_bytes file, std::size_t window_size, window& bytes) noexcept
{
    if (file.offset >= file.size || !os::install_window_guard())
        return outcome::ended;
    fd_ = file.fd;
    file_size_ = file.size;
    // What the guard found was of another file's mapping.
    os::forget_window_loss();
    // Whole pages, and at least one: a window of half a page could not bring the bytes after
    // those the reader holds at a refill.
    const std::size_t page = os::page_size();
    window_size_ = std::max(page, window_size - window_size % page);
    start_ = file.offset;
    return map_from(file.offset, bytes);
}

mapped_input::outcome mapped_input::next(window& bytes) noexcept
{
    if (os::window_lost())
        return fail(EIO);
    if (mapped_end() < file_size_)
        return map_from(start_ + static_cast<os::file_offset>(bytes.data - base_), bytes);
    // All the bytes there were at the start are mapped. A file that shrank since may have
    // shown zeros for its lost tail, within the last page, without any fault.
    os::file_status status;
    if (const int error = os::status(fd_, status); error != 0)
        return fail(error);
    if (status.size < file_size_)
        return fail(EIO);
    return outcome::ended;
}

void mapped_input::unmap() noexcept
{
    if (base_ == nullptr)
        return;
    os::guard_window(nullptr, nullptr);
    os::unmap_window(base_, length_);
    base_ = nullptr;
}

mapped_input::outcome mapped_input::map_from(os::file_offset from, window& bytes) noexcept
{
    const auto page = static_cast<os::file_offset>(os::page_size());
    const auto window = static_cast<os::file_offset>(window_size_);
    const os::file_offset start = from - from % page;
    // Windows end on multiples of the window size, so that a window of whole folios maps
    // them whole; the page of the bytes held comes along in front.
    os::file_offset end = from - from % window + window;
    if (end - from < window / 2)
        end += window;
    const auto length = static_cast<std::size_t>(std::min(end, file_size_) - start);
    const char* const mapped = os::map_window(fd_, start, length);
    if (mapped == nullptr)
        return outcome::ended;
    unmap();
    base_ = mapped;
    start_ = start;
    length_ = length;
    // To the end of the last page: a read of whole vectors, as memchr makes, may reach past
    // the last byte within its page.
    const auto page_bytes = static_cast<std::size_t>(page);
    os::guard_window(base_, base_ + (length + page_bytes - 1) / page_bytes * page_bytes);
    if (const int error = os::set_offset(fd_, mapped_end()); error != 0)
        return fail(error);
    bytes = {base_ + (from - start), base_ + length};
    return outcome::mapped;
}

mapped_input::outcome mapped_input::fail(int error) noexcept
{
    error_ = error;
    return outcome::failed;
}

} // namespace deck
