// One 80-column card image: the record, its line reader and its two writers.
#pragma once

#include "stream.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__) && !defined(DECK_PORTABLE)
#include <emmintrin.h>
#define DECK_SSE2_SCANNER 1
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
    static constexpr auto digit_pairs = [] {
        std::array<char, 200> pairs{};
        for (std::size_t i = 0; i < 100; ++i) {
            pairs[2 * i] = static_cast<char>('0' + i / 10);
            pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
        return pairs;
    }();
    if (number > largest_card_number) {
        std::memcpy(dest, number_overflow_field.data(), number_columns.width());
        return;
    }
    const auto value = static_cast<std::size_t>(number);
    std::memcpy(dest, &digit_pairs[2 * (value / 100)], 2);
    std::memcpy(dest + 2, &digit_pairs[2 * (value % 100)], 2);
}

// True when line starts with exactly 80 columns and a line end: the common card.
// The caller guarantees card_line_length readable bytes.
inline bool is_full_card_line(const char* line) noexcept
{
    if (line[card_width] != '\n')
        return false;
#ifdef DECK_SSE2_SCANNER
    // Five 16-byte loads cover columns 1-80 exactly, so none reads past the line end.
    static_assert(card_width % 16 == 0);
    const __m128i line_end = _mm_set1_epi8('\n');
    __m128i hits = _mm_setzero_si128();
    for (std::size_t at = 0; at < card_width; at += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at));
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, line_end));
    }
    return _mm_movemask_epi8(hits) == 0;
#else
    return std::memchr(line, '\n', card_width) == nullptr;
#endif
}

// The general reader behind read_card: short, long and unterminated lines, and refills.
bool read_card_slow(input_stream& in, card_image& card) noexcept;

// Reads the next line into card, padded with blanks or cut to 80 columns.
// False at end of input, or when the input failed (in.error() tells which).
inline bool read_card(input_stream& in, card_image& card) noexcept
{
    if (in.size() >= card_line_length && is_full_card_line(in.data())) {
        std::memcpy(card.data(), in.data(), card_width);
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
