// SPDX-License-Identifier: MIT
// The rules of the filter written out plainly, for the tests and the fuzzer to compare against.
//
// Everything here is deliberately its own: the constants are spelled out rather than taken
// from src/, so that a wrong constant in the filter shows up as a difference, and the pass is
// the rules step by step, with no shortcut the filter might share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reference_deck {

inline constexpr std::size_t card_columns = 80;
// A written card: its 80 columns and a line end.
inline constexpr std::size_t output_line_length = card_columns + 1;

// Columns first to last, counted from 1, both included.
struct columns {
    std::size_t first;
    std::size_t last;
    constexpr std::size_t offset() const { return first - 1; }
    constexpr std::size_t width() const { return last - first + 1; }
};

inline constexpr columns discard_columns{1, 21};
inline constexpr columns caret_columns{1, 40};
inline constexpr columns entry_mark_columns{40, 67};
inline constexpr columns branch_columns{68, 71};
inline constexpr columns number_columns{72, 75};
inline constexpr columns tail_columns{76, 80};

inline constexpr std::array<std::string_view, 2> discard_patterns{
    ",015022)024056,029036",
    ",068072)063067/061039",
};
inline constexpr std::string_view overlay_entry_mark = "N000000,040040,040040,040040";
inline constexpr char caret = '^';
inline constexpr std::uint64_t largest_number = 9999;
inline constexpr std::string_view number_overflow = "****";

// The number field: four digits with leading zeros, or asterisks past 9999.
std::string number_field(std::uint64_t number);

// The input as the cards it holds, each exactly 80 columns: one per line, a last line
// without a line end included.
std::vector<std::string> cards_of(std::string_view input);

bool is_discard_card(std::string_view card);
bool is_overlay_entry_card(std::string_view card);

// The usage text, naming the program as program_name.
std::string usage_text(std::string_view program_name);

// The whole output for input, in plain mode or with -s.
std::string renumbered(std::string_view input, bool overlay_mode);

} // namespace reference_deck
