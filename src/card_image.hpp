// SPDX-License-Identifier: MIT
// One 80-column card image: its column map, its line reader and its two writers.
#pragma once

#include "stream.hpp"

#include <algorithm>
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

// Columns first to last, counted from 1, both included.
struct column_range {
    std::size_t first;
    std::size_t last;
    constexpr std::size_t offset() const noexcept { return first - 1; }
    constexpr std::size_t width() const noexcept { return last - first + 1; }
};

// The column map: every field the filter gives a meaning to.
inline constexpr column_range discard_columns{1, 21};
inline constexpr column_range caret_columns{1, 40};
inline constexpr column_range entry_mark_columns{40, 67};
inline constexpr column_range branch_columns{68, 71};
inline constexpr column_range number_columns{72, 75};

inline constexpr std::array<std::string_view, 2> discard_patterns{
    ",015022)024056,029036",
    ",068072)063067/061039",
};
inline constexpr std::string_view overlay_entry_mark = "N000000,040040,040040,040040";
inline constexpr char caret = '^';

// Most cards are settled by one byte: the first of every discard pattern is the same.
inline constexpr char discard_lead = discard_patterns.front().front();
static_assert(std::ranges::all_of(discard_patterns, [](std::string_view pattern) {
    return pattern.size() == discard_columns.width() && pattern.front() == discard_lead;
}));
static_assert(overlay_entry_mark.size() == entry_mark_columns.width());
static_assert(number_columns.last <= card_width && branch_columns.last < number_columns.first);

// A card image where the pass keeps it: 80 columns in the output buffer, in the place it
// will be written from, followed by the byte that takes its line end.
struct card_image {
    char* columns;
    // What read_card saw of columns 1-40: false when they hold no caret. Knowing it from
    // the read spares loading the columns again while their stores are still in flight.
    bool may_hold_caret = true;

    std::string_view field(column_range range) const noexcept
    {
        return {columns + range.offset(), range.width()};
    }
};

inline bool is_discard_card(card_image card) noexcept
{
    if (card.columns[discard_columns.offset()] != discard_lead)
        return false;
    const std::string_view columns = card.field(discard_columns);
    return std::ranges::any_of(discard_patterns,
                               [columns](std::string_view pattern) { return columns == pattern; });
}

inline bool is_overlay_entry_card(card_image card) noexcept
{
    // Most cards differ in column 40 already.
    return card.columns[entry_mark_columns.offset()] == overlay_entry_mark.front() &&
           card.field(entry_mark_columns) == overlay_entry_mark;
}

// The number field: as many digits as its columns hold, with leading zeros; a number
// too wide for them gives a field of asterisks.
inline constexpr std::size_t number_digits = number_columns.width();
static_assert(number_digits >= 1 && number_digits <= 19, "the number field must fit a 64-bit count");
inline constexpr std::uint64_t largest_card_number = [] {
    std::uint64_t largest = 1;
    for (std::size_t digit = 0; digit < number_digits; ++digit)
        largest *= 10;
    return largest - 1;
}();
inline constexpr auto number_overflow_field = [] {
    std::array<char, number_digits> field{};
    field.fill('*');
    return field;
}();

// Writes number as the number field.
inline void put_number_field(char* dest, std::uint64_t number) noexcept
{
    // A table turns up to four digits into text with a single load; a wider field is
    // written a group of digits at a time, lowest first.
    constexpr std::size_t group_digits = std::min<std::size_t>(number_digits, 4);
    constexpr std::size_t groups = [] {
        std::size_t size = 1;
        for (std::size_t digit = 0; digit < group_digits; ++digit)
            size *= 10;
        return size;
    }();
    using digit_group = std::array<char, group_digits>;
    static constexpr auto digit_groups = [] {
        std::array<digit_group, groups> all{};
        for (std::size_t n = 0; n < groups; ++n)
            for (std::size_t at = group_digits, rest = n; at-- > 0; rest /= 10)
                all[n][at] = static_cast<char>('0' + rest % 10);
        return all;
    }();
    if (number > largest_card_number) {
        std::memcpy(dest, number_overflow_field.data(), number_digits);
        return;
    }
    std::size_t digits_left = number_digits;
    for (; digits_left > group_digits; digits_left -= group_digits, number /= groups)
        std::memcpy(dest + digits_left - group_digits, digit_groups[number % groups].data(), group_digits);
    std::memcpy(dest, digit_groups[number].data() + group_digits - digits_left, digits_left);
}

// Turns every caret in columns 1-40 of the card at columns into a blank.
void blank_found_carets(char* columns) noexcept;

// Turns every caret in columns 1-40 into a blank. Most cards have none, and read_card
// has said so; the few that may have one are blanked out of line.
inline void blank_carets(card_image card) noexcept
{
    if (card.may_hold_caret)
        blank_found_carets(card.columns);
}

// How far read_card looks at once: columns 1-80 and the bytes just past them, so that a
// line end in column 81 (or a CR there and the line end after it) needs no second look.
inline constexpr std::size_t read_window = 96;
static_assert(read_window > card_line_length && read_window % 16 == 0 && read_window <= stream_slack);

// How far past column 80 a card reader may store.
inline constexpr std::size_t card_store_overrun = read_window;

// The general reader behind read_card, for the card at columns: lines near the end of the
// buffered input, and refills.
bool read_card_slow(input_stream& in, char* columns) noexcept;
// Drops the rest of an overlong line, through its line end, without storing any of it.
// False when the input failed first: a line whose end was never read delivers no card.
bool skip_rest_of_line(input_stream& in) noexcept;

// Reads the next line into card, padded with blanks or cut to 80 columns. Stores may
// reach up to card_store_overrun bytes past column 80. False at end of input, or when the input failed
// (in.error() tells which).
inline bool read_card(input_cursor& in, card_image& card) noexcept
{
    if (!in.window()) {
        const bool read = read_card_slow(in.stream(), card.columns);
        in.reload();
        // The general path does not look for carets: blank_carets will.
        card.may_hold_caret = true;
        return read;
    }
    const char* const line = in.data();
#ifdef DECK_USE_SSE2
    // Columns 1-80 are copied into place whatever the line holds; one mask over the five
    // chunks then tells whether the line ended inside them.
    static_assert(card_width == std::size_t{5} * 16, "the window's chunks and pairs below assume 80 columns");
    const __m128i line_end_byte = _mm_set1_epi8('\n');
    const auto chunk_at = [line](std::size_t at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at));
    };
    const __m128i caret_byte = _mm_set1_epi8(caret);
    __m128i any_end = _mm_setzero_si128();
    __m128i any_caret = _mm_setzero_si128();
    for (std::size_t at = 0; at < card_width; at += 16) {
        const __m128i chunk = chunk_at(at);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(card.columns + at), chunk);
        any_end = _mm_or_si128(any_end, _mm_cmpeq_epi8(chunk, line_end_byte));
        // The chunks over the caret zone, columns 1-48: a caret past column 40, or past
        // the line end, only sends the card to blank_found_carets for nothing.
        if (at < caret_columns.last)
            any_caret = _mm_or_si128(any_caret, _mm_cmpeq_epi8(chunk, caret_byte));
    }
    card.may_hold_caret = _mm_movemask_epi8(any_caret) != 0;
    std::size_t line_end = card_width;
    if (_mm_movemask_epi8(any_end) != 0) {
        // A short line: find where it ended, then blank the columns after it.
        const auto end_mask = [&](std::size_t at) {
            return std::uint64_t{
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk_at(at), line_end_byte)))};
        };
        const std::uint64_t first_four =
            end_mask(0) | end_mask(16) << 16 | end_mask(32) << 32 | end_mask(48) << 48;
        line_end = first_four != 0 ? static_cast<std::size_t>(__builtin_ctzll(first_four))
                                   : 64 + static_cast<std::size_t>(__builtin_ctzll(end_mask(64)));
        // Five stores from the line end always cover the rest of the card; the slack
        // behind every card slot takes what they put past column 80.
        const __m128i blanks = _mm_set1_epi8(' ');
        for (std::size_t at = 0; at < card_width; at += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(card.columns + line_end + at), blanks);
    } else if (line[card_width] != '\n') [[unlikely]] {
        // Past column 80: a CR and its line end, or more, are settled in the same window.
        const auto past =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk_at(card_width), line_end_byte)));
        if (past == 0) {
            // Longer than the window: the rest of the line is skipped, never stored.
            in.consume_to(line + read_window);
            const bool read = skip_rest_of_line(in.stream());
            in.reload();
            return read;
        }
        line_end += static_cast<std::size_t>(__builtin_ctz(past));
    }
#else
    std::memcpy(card.columns, line, card_width);
    card.may_hold_caret = std::memchr(line, caret, caret_columns.last) != nullptr;
    const void* found = std::memchr(line, '\n', read_window);
    if (found == nullptr) {
        in.consume_to(line + read_window);
        const bool read = skip_rest_of_line(in.stream());
        in.reload();
        return read;
    }
    const auto line_end = static_cast<std::size_t>(static_cast<const char*>(found) - line);
    if (line_end < card_width)
        std::memset(card.columns + line_end, ' ', card_width - line_end);
#endif
    in.consume_to(line + line_end + 1);
    return true;
}

// Makes card a written line: number in columns 72-75, then the line end.
inline void write_card(card_image card, std::uint64_t number) noexcept
{
    put_number_field(card.columns + number_columns.offset(), number);
    card.columns[card_width] = '\n';
}

// As write_card, but columns 68-71 come from branch_card.
inline void write_card_with_branch(card_image card, card_image branch_card, std::uint64_t number) noexcept
{
    std::memcpy(card.columns + branch_columns.offset(), branch_card.columns + branch_columns.offset(),
                branch_columns.width());
    write_card(card, number);
}
