// SPDX-License-Identifier: MIT
// One 80-column card image: its column map, the questions asked of it and its two writers.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace deck {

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

// The bytes of the format: a card is a line, short ones filled with blanks; carets in
// columns 1-40 become blanks. A carriage return is an ordinary column byte.
inline constexpr char line_end = '\n';
inline constexpr char carriage_return = '\r';
inline constexpr char blank = ' ';
inline constexpr char caret = '^';
// The command line's argument is taken as a field as wide as a card.
inline constexpr std::size_t argument_width = card_width;

// Most cards are settled by one byte: the first of every discard pattern is the same.
inline constexpr char discard_lead = discard_patterns.front().front();
static_assert(std::all_of(discard_patterns.begin(), discard_patterns.end(), [](std::string_view pattern) {
    return pattern.size() == discard_columns.width() && pattern.front() == discard_lead;
}));
static_assert(overlay_entry_mark.size() == entry_mark_columns.width());
static_assert(number_columns.last <= card_width && branch_columns.last < number_columns.first);

// A card image where the reader put it: 80 columns, followed by the byte that takes its
// line end when it is written in place.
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
    return std::any_of(discard_patterns.begin(), discard_patterns.end(),
                       [columns](std::string_view pattern) { return columns == pattern; });
}

// Whether columns 40-43 begin the entry mark: false for nearly every card, in one compare of
// a word. Caret blanking leaves the answer as it was: the mark begins with neither a caret
// nor a blank, and only column 40 of these is in the caret zone.
inline constexpr std::size_t entry_lead_width = sizeof(std::uint32_t);
inline constexpr std::uint32_t entry_lead = [] {
    std::array<char, entry_lead_width> lead{};
    const std::string_view first = overlay_entry_mark.substr(0, entry_lead_width);
    std::copy(first.begin(), first.end(), lead.begin());
    return std::bit_cast<std::uint32_t>(lead);
}();
static_assert(overlay_entry_mark.front() != caret && overlay_entry_mark.front() != blank &&
              entry_mark_columns.first == caret_columns.last);
inline bool may_be_overlay_entry_card(card_image card) noexcept
{
    std::uint32_t lead = 0;
    std::memcpy(&lead, card.columns + entry_mark_columns.offset(), entry_lead_width);
    return lead == entry_lead;
}

inline bool is_overlay_entry_card(card_image card) noexcept
{
    return card.field(entry_mark_columns) == overlay_entry_mark;
}

// A card number as the text of its field: as many digits as the columns hold, with
// leading zeros. Counting up is raising the last digit, with a carry now and then: no
// division. A number too wide for the field gives asterisks, and the field stays so.
inline constexpr std::size_t number_digits = number_columns.width();
class card_number {
  public:
    card_number() noexcept { std::memcpy(&word_, "0000", number_digits); }
    card_number& operator++() noexcept
    {
        // The field as one word, so that most steps are one add and one compare.
        word_ += step_;
        if (past_nine(word_)) [[unlikely]]
            *this = carried(*this);
        return *this;
    }
    // The field's digits, in column order.
    const char* field() const noexcept { return reinterpret_cast<const char*>(&word_); }

  private:
    static_assert(number_digits == sizeof(std::uint32_t));
    // The last digit, the field's last byte, is the word's top byte on a little-endian machine.
    static constexpr bool little = std::endian::native == std::endian::little;
    static constexpr std::uint32_t last_digit_step = std::uint32_t{1} << (little ? 24 : 0);

    static bool past_nine(std::uint32_t word) noexcept
    {
        if constexpr (little)
            return word > (std::uint32_t{'9'} << 24 | 0x00ffffffU);
        return (word & 0xffU) > '9';
    }
    // The last digit went past 9: it and the digits before it carry, or the field overflows
    // to asterisks, which no later step changes.
    [[gnu::cold]] static card_number carried(card_number number) noexcept
    {
        char* const digits = reinterpret_cast<char*>(&number.word_);
        for (std::size_t at = number_digits; at-- > 0 && digits[at] > '9';) {
            digits[at] = '0';
            if (at == 0) {
                std::memcpy(&number.word_, "****", number_digits);
                number.step_ = 0;
                return number;
            }
            ++digits[at - 1];
        }
        return number;
    }

    std::uint32_t word_ = 0;
    std::uint32_t step_ = last_digit_step;
};

inline bool holds_caret(card_image card) noexcept
{
    return card.field(caret_columns).find(caret) != std::string_view::npos;
}

// Makes card a written line: number in columns 72-75, then the line end.
inline void write_card(card_image card, const card_number& number) noexcept
{
    std::memcpy(card.columns + number_columns.offset(), number.field(), number_digits);
    card.columns[card_width] = line_end;
}

// As write_card, but columns 68-71 come from branch_card.
inline void write_card_with_branch(card_image card, card_image branch_card,
                                   const card_number& number) noexcept
{
    std::memcpy(card.columns + branch_columns.offset(), branch_card.columns + branch_columns.offset(),
                branch_columns.width());
    write_card(card, number);
}

} // namespace deck
