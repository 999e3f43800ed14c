// Card images: the reader's general path, taken when a line is not a plain 80-column card.
#include "card_image.hpp"

#include <algorithm>

namespace {

void fill_card(card_image& card, const char* text, std::size_t length) noexcept
{
    std::memcpy(card.data(), text, length);
    std::fill(card.begin() + static_cast<std::ptrdiff_t>(length), card.end(), ' ');
}

// Drops the rest of an overlong line, through its line end, without storing any of it.
void skip_line(input_stream& in) noexcept
{
    do {
        if (const void* line_end = std::memchr(in.data(), '\n', in.size())) {
            in.consume(static_cast<std::size_t>(static_cast<const char*>(line_end) - in.data()) + 1);
            return;
        }
        in.consume(in.size());
    } while (in.refill());
}

} // namespace

bool read_card_slow(input_stream& in, card_image& card) noexcept
{
    for (;;) {
        // A line end within the first 81 bytes settles the card; so do 81 bytes without one.
        const std::size_t window = std::min(in.size(), card_line_length);
        if (const void* line_end = std::memchr(in.data(), '\n', window)) {
            const auto length = static_cast<std::size_t>(static_cast<const char*>(line_end) - in.data());
            fill_card(card, in.data(), length);
            in.consume(length + 1);
            return true;
        }
        if (window == card_line_length) {
            fill_card(card, in.data(), card_width);
            in.consume(card_width);
            skip_line(in);
            return true;
        }
        const std::size_t held = in.size();
        if (!in.refill()) {
            // A last line without a line end is still a card; a failed read delivers none.
            if (held == 0 || in.error() != 0)
                return false;
            fill_card(card, in.data(), held);
            in.consume(held);
            return true;
        }
    }
}
