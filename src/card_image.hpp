// One 80-column card image: the record, its line reader and its two writers.
#pragma once

#include "stream.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__) && !defined(DECK_PORTABLE)
#include <emmintrin.h>
#define DECK_USE_SSE2 1
#endif

inline constexpr std::size_t card_width = 80;
// A written card: its 80 columns and a line end.
inline constexpr std::size_t card_line_length = card_width + 1;

using card_image = std::array<char, card_width>;

// Columns first to last, counted from 1, both included.
struct column_range {
    std::size_t first;
    std::size_t last;
    constexpr std::size_t offset() const noexcept { return first - 1; }
    constexpr std::size_t width() const noexcept { return last - first + 1; }
};

inline constexpr column_range branch_columns{68, 71};
inline constexpr column_range number_columns{72, 75};
inline constexpr int largest_card_number = 9999;
inline constexpr std::string_view number_overflow_field = "****";

inline std::string_view field(const card_image& card, column_range columns) noexcept
{
    return {card.data() + columns.offset(), columns.width()};
}

// Writes number as the four-character number field: 0001 up to 9999, then asterisks.
inline void put_number_field(char* dest, std::int64_t number) noexcept
{
    // One 40 KB table turns the number into its digits with a single load.
    using number_field = std::array<char, number_columns.width()>;
    static constexpr auto fields = [] {
        std::array<number_field, largest_card_number + 1> all{};
        for (std::size_t n = 0; n < all.size(); ++n)
            all[n] = {static_cast<char>('0' + n / 1000), static_cast<char>('0' + n / 100 % 10),
                      static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
        return all;
    }();
    if (number > largest_card_number) {
        std::memcpy(dest, number_overflow_field.data(), number_columns.width());
        return;
    }
    std::memcpy(dest, fields[static_cast<std::size_t>(number)].data(), number_columns.width());
}

// Copies the first 80 bytes of line into card and tells whether they were the whole
// line, followed by its line end: the common card. The caller guarantees
// card_line_length readable bytes; on false, card holds bytes the caller must replace.
inline bool take_full_card_line(const char* line, card_image& card) noexcept
{
#ifdef DECK_USE_SSE2
    // Five 16-byte loads cover columns 1-80 exactly, so none reads past the line end,
    // and each chunk is stored as soon as it is checked.
    static_assert(card_width % 16 == 0);
    const __m128i line_end = _mm_set1_epi8('\n');
    __m128i hits = _mm_setzero_si128();
    for (std::size_t at = 0; at < card_width; at += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(card.data() + at), chunk);
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, line_end));
    }
    return line[card_width] == '\n' && _mm_movemask_epi8(hits) == 0;
#else
    std::memcpy(card.data(), line, card_width);
    return line[card_width] == '\n' && std::memchr(line, '\n', card_width) == nullptr;
#endif
}

// The general reader behind read_card: short, long and unterminated lines, and refills.
bool read_card_slow(input_stream& in, card_image& card) noexcept;

// Reads the next line into card, padded with blanks or cut to 80 columns.
// False at end of input, or when the input failed (in.error() tells which).
inline bool read_card(input_stream& in, card_image& card) noexcept
{
    if (in.size() >= card_line_length && take_full_card_line(in.data(), card)) {
        in.consume(card_line_length);
        return true;
    }
    return read_card_slow(in, card);
}

// Writes card as one 80-column line with number in columns 72-75.
inline void write_card(output_stream& out, const card_image& card, std::int64_t number) noexcept
{
    char* line = out.reserve(card_line_length);
    std::memcpy(line, card.data(), card_width);
    put_number_field(line + number_columns.offset(), number);
    line[card_width] = '\n';
    out.commit(card_line_length);
}

// As write_card, but columns 68-71 come from branch_card.
inline void write_card_with_branch(output_stream& out, const card_image& card, const card_image& branch_card,
                                   std::int64_t number) noexcept
{
    char* line = out.reserve(card_line_length);
    std::memcpy(line, card.data(), card_width);
    std::memcpy(line + branch_columns.offset(), branch_card.data() + branch_columns.offset(),
                branch_columns.width());
    put_number_field(line + number_columns.offset(), number);
    line[card_width] = '\n';
    out.commit(card_line_length);
}
