// SPDX-License-Identifier: MIT
// The end-to-end tables: decks and argument lists with what the built deck must write for
// them. The tests of deck run them; the tests of deck-explain hold its report to them.
#pragma once

#include "deck_cards.hpp"
#include "deck_runner.hpp"

#include <optional>
#include <string>
#include <vector>

// Plain mode: a deck and deck's output.
struct plain_row {
    std::string name;
    std::string input;
    std::string expected;
};

// Discard cards, carets, line shapes and the reader's special places, in plain mode.
std::vector<plain_row> plain_mode_table();

// C: ordinary card, E: overlay entry card, each with its branch (columns 68-71).
struct overlay_cards {
    const deck_card C0 = ordinary("C0", "B000");
    const deck_card C1 = ordinary("C1", "B001");
    const deck_card C2 = ordinary("C2", "B002");
    const deck_card C3 = ordinary("C3", "B003");
    const deck_card C4 = ordinary("C4", "B004");
    const deck_card C5 = ordinary("C5", "B005");
    const deck_card C6 = ordinary("C6", "B006");
    const deck_card E0 = entry("E0", "X000");
    const deck_card E1 = entry("E1", "X001");
    const deck_card E2 = entry("E2", "X002");
    const deck_card E3 = entry("E3", "X003");
    // A discard card that also carries the entry mark: it must vanish before the entry decisions.
    static deck_card marked_discard(const std::string& pattern);
    // An entry card but for the "^" in column 40: neither before nor after blanking is it one.
    const deck_card K = caret_in_column_40();
    // Columns 40-66 hold the mark, column 67 does not.
    const deck_card N = near_miss();

  private:
    static deck_card caret_in_column_40();
    static deck_card near_miss();
};

// With -s: a deck and the cards deck writes for it.
struct overlay_row {
    std::string name;
    std::vector<deck_card> deck;
    std::vector<written> expected;
};

// Which overlay entry cards stay, and which branch each card carries.
std::vector<overlay_row> overlay_mode_table();

// An argument list and deck's output for it on the deck the table gives.
struct command_line_row {
    std::string name;
    std::optional<args> argv;
    std::string expected;
    // Usage reads nothing, so the whole deck is still waiting in the pipe.
    std::string stdin_left;
};

struct command_line_table {
    // Two entry cards in front: overlay mode drops the second, plain mode keeps all three,
    // so the output tells the modes apart.
    std::string deck;
    std::vector<command_line_row> rows;
};

// Which argument 1 picks which mode, and the usage text.
command_line_table command_line_rows();

// Wine gives a program the host's arguments in the charset of the locale; the tables' arguments
// outside ASCII are UTF-8, so a test that passes them makes the locale UTF-8 first.
void use_utf8_arguments();
