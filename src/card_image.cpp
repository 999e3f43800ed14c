// Card images: the reader's general path, for what the window of read_card cannot settle.
#include "card_image.hpp"

#include <algorithm>

namespace {

void fill_card(card_image card, const char* text, std::size_t length) noexcept
{
    std::memcpy(card.columns, text, length);
    std::memset(card.columns + length, ' ', card_width - length);
}

} // namespace

void blank_found_carets(card_image card) noexcept
{
    char* const zone = card.columns + caret_columns.offset();
#ifdef DECK_USE_SSE2
    // Every chunk is loaded before any is stored, so the overlap of the last two is
    // blanked consistently.
    const __m128i carets_wanted = _mm_set1_epi8(caret);
    const __m128i caret_to_blank = _mm_set1_epi8(caret ^ ' ');
    __m128i chunks[caret_chunk_offsets.size()];
    for (std::size_t i = 0; i < caret_chunk_offsets.size(); ++i)
        chunks[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(zone + caret_chunk_offsets[i]));
    for (std::size_t i = 0; i < caret_chunk_offsets.size(); ++i) {
        const __m128i blanked =
            _mm_xor_si128(chunks[i], _mm_and_si128(_mm_cmpeq_epi8(chunks[i], carets_wanted), caret_to_blank));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(zone + caret_chunk_offsets[i]), blanked);
    }
#else
    std::replace(zone, zone + caret_columns.width(), caret, ' ');
#endif
}

void skip_rest_of_line(input_stream& in) noexcept
{
    do {
        if (const void* line_end = std::memchr(in.data(), '\n', in.size())) {
            in.consume(static_cast<std::size_t>(static_cast<const char*>(line_end) - in.data()) + 1);
            return;
        }
        in.consume(in.size());
    } while (in.refill());
}

bool read_card_slow(input_stream& in, card_image card) noexcept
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
            skip_rest_of_line(in);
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
