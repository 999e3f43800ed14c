// SPDX-License-Identifier: MIT
// Test helpers: building input cards and expected output lines, and comparing bytes.
#pragma once

#include "reference_deck.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

// What the input cards hold in columns 72-75; it must never reach the output.
inline constexpr std::string_view old_number = "#72#";

// text cut or padded with blanks to exactly width bytes; a text that does not fit is a test bug.
std::string fixed(std::string_view text, std::size_t width);

// prefix followed by number in decimal.
std::string label(std::string_view prefix, long long number);

// An 80-column input line: text in columns 1-67, branch in 68-71, old_number in 72-75, tail in 76-80.
std::string card(std::string_view text, std::string_view branch = "    ", std::string_view tail = "     ");

// The output line of such a card written with number.
std::string out(std::string_view text, std::string_view branch, long long number,
                std::string_view tail = "     ");

// A card named by its role and branch, with columns 1-67 and 76-80 of its own.
struct deck_card {
    std::string text; // columns 1-67
    std::string branch;
    std::string tail;
    std::string line() const { return card(text, branch, tail); }
};

// C: an ordinary card; E: an overlay entry card (the mark in columns 40-67).
deck_card ordinary(std::string_view name, std::string_view branch);
deck_card entry(std::string_view name, std::string_view branch);
// The card with every "^" in columns 1-40 blanked, as it is written when it is not the last.
deck_card caret_blanked(deck_card card);

std::string deck_of(const std::vector<deck_card>& cards);

// One expected output card: columns 1-67 and 76-80 of card, the branch of branch_from.
struct written {
    deck_card card;
    std::string branch;
};
inline written own(const deck_card& card)
{
    return {card, card.branch};
}
inline written takes(const deck_card& card, const deck_card& branch_from)
{
    return {card, branch_from.branch};
}

// The expected output, numbered 0001 onward in list order.
std::string output_of(const std::vector<written>& cards);

// Every discard pattern of the reference model and of the filter, the model's first. Inputs
// take their discard cards from here, so that a pattern only one of the two knows reaches
// them and shows up as a difference.
const std::vector<std::string>& every_discard_pattern();

// Line i of a mixed deck: 80-column, short, long, empty and CR lines, discard cards of every
// pattern in turn, runs of one and two entry cards, carets in and beyond columns 1-40.
std::string mixed_line(int i);

// About 7 KB of mixed lines and an unterminated last line.
std::string mixed_deck();

// Byte-for-byte equality; on a mismatch it names the first differing byte ("byte 3 of line 2",
// both counted from 1) and shows that line of each, escaped and cut to the bytes around it.
::testing::AssertionResult same_bytes(std::string_view actual, std::string_view expected);

// C-style escapes for every byte outside printable ASCII.
std::string escaped(std::string_view bytes);
