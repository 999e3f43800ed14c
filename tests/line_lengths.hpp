// SPDX-License-Identifier: MIT
// Decks that put one line of a chosen length where the reader meets it in a special place:
// first in the deck, around the end of the first input block, and last without a line end.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

// Around the widths of the reader's loads (16 and 32 bytes) and of a word of their masks (64),
// of a card with its line end, and of the window the reader reads a card in (96).
inline constexpr std::array<std::size_t, 18> probe_line_lengths{0,  1,  15, 16, 17, 31, 32, 33, 63,
                                                                64, 65, 79, 80, 81, 82, 95, 96, 97};

struct shaped_deck {
    std::string name;
    std::string input;
};

// A line of length columns, without its line end: a different byte in each column, a caret
// in every ninth of columns 1-40, and a carriage return in column 81, as a CRLF deck has it.
std::string probe_line(std::size_t length);

// A deck of an entry card, long lines, 80-column cards and one short line, then the probe
// line starting at offset start (in the last 4 KiB of the first block or after it), then an
// entry card and an ordinary card, unless the probe is to be the unterminated last line.
// With -s the probe takes the branch of the entry card after it.
std::string deck_with_probe_at(std::size_t start, std::size_t length, bool terminated);

// Every probe length, each first in a deck, with its line end around the end of the first
// block of input, and as the unterminated last line of small and block-sized decks.
std::vector<shaped_deck> line_length_decks();
