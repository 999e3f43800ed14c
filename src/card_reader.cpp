// SPDX-License-Identifier: MIT
// The card reader's general path, for what the window of read_card cannot settle.
#include "card_reader.hpp"

#include <algorithm>
#include <cstring>

namespace {

void fill_card(char* columns, const char* text, std::size_t length) noexcept
{
    std::memcpy(columns, text, length);
    std::memset(columns + length, ' ', card_width - length);
}

} // namespace

bool skip_rest_of_line(input_stream& in) noexcept
{
    do {
        if (const void* line_end = std::memchr(in.data(), '\n', in.size())) {
            in.consume_to(static_cast<const char*>(line_end) + 1);
            return true;
        }
        in.consume(in.size());
    } while (in.refill());
    return false;
}

bool read_card_slow(input_stream& in, char* columns) noexcept
{
    for (;;) {
        // A line end within the first 81 bytes settles the card; so do 81 bytes without one.
        const std::size_t window = std::min(in.size(), card_line_length);
        if (const void* line_end = std::memchr(in.data(), '\n', window)) {
            const auto length = static_cast<std::size_t>(static_cast<const char*>(line_end) - in.data());
            fill_card(columns, in.data(), length);
            in.consume(length + 1);
            return true;
        }
        if (window == card_line_length) {
            fill_card(columns, in.data(), card_width);
            in.consume(card_width);
            skip_rest_of_line(in);
            return in.error() == 0;
        }
        const std::size_t held = in.size();
        if (!in.refill()) {
            // A last line without a line end is still a card; a failed read delivers none.
            if (held == 0 || in.error() != 0)
                return false;
            fill_card(columns, in.data(), held);
            in.consume(held);
            return true;
        }
    }
}
