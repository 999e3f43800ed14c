// SPDX-License-Identifier: MIT
// The card reader's moves to other bytes of the input: a new window, and past a long line.
#include "card_reader.hpp"

#include <cstring>

namespace deck {

namespace {

read_position position_of(const input_stream& in) noexcept
{
    return {in.data(), input_cursor::window_end_of(in.data(), in.size()), false};
}

} // namespace

read_position input_cursor::next_window(input_stream& in, read_position at, input_tail& tail) noexcept
{
    // The tail held the input's last bytes.
    if (at.in_tail)
        return {at.data, 0, true};
    in.consume_to(at.data);
    // Less than a window is held, so that a refill keeps less than a line.
    while (in.size() < read_window && in.refill()) {
    }
    if (in.size() >= read_window)
        return position_of(in);
    // After a failed read the lines read whole are still cards, but not the line it cut.
    std::size_t last = in.size();
    if (in.error() != 0)
        while (last > 0 && in.data()[last - 1] != line_end)
            --last;
    if (last == 0)
        return position_of(in);
    // A window's worth of line ends after them: from anywhere in the last bytes, read_card
    // finds a line end within its window, at the latest where the input ends.
    std::memcpy(tail.bytes, in.data(), last);
    std::memset(tail.bytes + last, line_end, sizeof tail.bytes - last);
    in.consume(in.size());
    // A window from each of the last bytes, none from where the input ends.
    return {tail.bytes, reinterpret_cast<std::uintptr_t>(tail.bytes) + last - 1, true};
}

read_position input_cursor::past_line(input_stream& in, const char* from) noexcept
{
    in.consume_to(from);
    do {
        if (const void* found = std::memchr(in.data(), line_end, in.size())) {
            in.consume_to(static_cast<const char*>(found) + 1);
            break;
        }
        in.consume(in.size());
    } while (in.refill());
    return position_of(in);
}

} // namespace deck
