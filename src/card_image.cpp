// SPDX-License-Identifier: MIT
// Card images: the reader's general path, for what the window of read_card cannot settle.
#include "card_image.hpp"

#include <algorithm>

namespace {

void fill_card(char* columns, const char* text, std::size_t length) noexcept
{
    std::memcpy(columns, text, length);
    std::memset(columns + length, ' ', card_width - length);
}

} // namespace

void blank_found_carets(char* columns) noexcept
{
    char* const zone = columns + caret_columns.offset();
#ifdef DECK_USE_SSE2
    // Columns 1-16, 17-32 and 25-40: the last chunk overlaps the second rather than
    // reach past column 40. Every chunk is loaded before any is stored, so the overlap
    // is blanked consistently.
    constexpr std::array<std::size_t, 3> chunk_offsets{0, 16, 24};
    static_assert(caret_columns.offset() == 0 && chunk_offsets.back() + 16 == caret_columns.width());
    const __m128i carets_wanted = _mm_set1_epi8(caret);
    const __m128i caret_to_blank = _mm_set1_epi8(caret ^ ' ');
    __m128i chunks[chunk_offsets.size()];
    for (std::size_t i = 0; i < chunk_offsets.size(); ++i)
        chunks[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(zone + chunk_offsets[i]));
    for (std::size_t i = 0; i < chunk_offsets.size(); ++i) {
        const __m128i blanked =
            _mm_xor_si128(chunks[i], _mm_and_si128(_mm_cmpeq_epi8(chunks[i], carets_wanted), caret_to_blank));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(zone + chunk_offsets[i]), blanked);
    }
#else
    std::replace(zone, zone + caret_columns.width(), caret, ' ');
#endif
}

bool skip_rest_of_line(input_stream& in) noexcept
{
    do {
        if (const void* line_end = std::memchr(in.data(), '\n', in.size())) {
            in.consume(static_cast<std::size_t>(static_cast<const char*>(line_end) - in.data()) + 1);
            return true;
        }
        in.consume(in.size());
    } while (in.refill());
    return in.error() == 0;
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
            return skip_rest_of_line(in);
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
