// SPDX-License-Identifier: MIT
// The built deck in plain mode: discard cards, carets, line shapes, the number field.
#include "deck_cards.hpp"
#include "deck_runner.hpp"
#include "line_lengths.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

struct plain_row {
    std::string name;
    std::string input;
    std::string expected;
};

// Discard cards: each pattern alone where the rules treat it apart, and all of them together.
void add_discard_rows(std::vector<plain_row>& rows)
{
    const std::vector<std::string>& patterns = every_discard_pattern();
    for (const std::string& pattern : patterns) {
        const std::string named = "discard pattern " + pattern;
        // Column 21 changed, or missing from a line of 20 columns.
        std::string other_column_21 = pattern;
        other_column_21.back() = pattern.back() == '0' ? '1' : '0';
        const std::string no_column_21 = pattern.substr(0, pattern.size() - 1);
        rows.insert(
            rows.end(),
            {
                {named + " as the first card stays",
                 card(pattern + "^FIRST", "B001") + card("SECOND", "B002"),
                 out(pattern + " FIRST", "B001", 1) + out("SECOND", "B002", 2)},
                {named + " in a 21-character line is a discard card",
                 card("C1") + pattern + "\n" + card("C2"), out("C1", "", 1) + out("C2", "", 2)},
                {named + " as the last line leaves the card before it last, carets kept",
                 card("C1^", "B001") + card("C2^", "B002") + card(pattern, "D001"),
                 out("C1 ", "B001", 1) + out("C2^", "B002", 2)},
                {named + " starting in column 2 is an ordinary card",
                 card("C1") + card(" " + pattern, "B002"), out("C1", "", 1) + out(" " + pattern, "B002", 2)},
                {named + " differing in column 21 is an ordinary card",
                 card("C1") + card(other_column_21) + card(no_column_21),
                 out("C1", "", 1) + out(other_column_21, "", 2) + out(no_column_21, "", 3)},
            });
    }

    plain_row between = {"discard cards between cards use no number and are not written", card("C1^", "B001"),
                         out("C1 ", "B001", 1)};
    plain_row at_end = {"several discard cards at the end", card("C1^", "B001") + card("C2^", "B002"),
                        out("C1 ", "B001", 1) + out("C2^", "B002", 2)};
    plain_row after_first = {"only discard cards after the first card", card("^C1"), out("^C1", "", 1)};
    std::string bare_lines;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        const auto number = static_cast<long long>(i) + 2;
        between.input += card(patterns[i] + " DROP", label("D", number)) + card("C^", label("B", number));
        between.expected += out(i + 1 < patterns.size() ? "C " : "C^", label("B", number), number);
        at_end.input += card(patterns[i]);
        bare_lines += (bare_lines.empty() ? "" : "\n") + patterns[i];
        after_first.input += card(patterns[i]);
    }
    at_end.input += bare_lines;
    rows.insert(rows.end(), {between, at_end, after_first});
}

TEST(DeckPlainMode, TableOfDecks)
{
    // Carets in columns 1-41 and 76-80; column 41 and the tail must survive every blanking.
    constexpr std::size_t caret_zone = reference_deck::caret_columns.last;
    const std::string caret_text = std::string(caret_zone + 1, '^') + "  caret zone ends at 40";
    const std::string caret_blanked_text = std::string(caret_zone, ' ') + "^  caret zone ends at 40";
    std::vector<plain_row> rows = {
        {"empty input writes nothing", "", ""},
        {"one card keeps its carets", card("^ONLY^CARD^", "B001", "TAIL1"),
         out("^ONLY^CARD^", "B001", 1, "TAIL1")},
        {"carets blanked in columns 1-40 on all but the last card",
         card(caret_text, "^^^^", "^^^^^") + card(caret_text, "B002", "^^^^^") +
             card(caret_text, "B003", "^^^^^"),
         out(caret_blanked_text, "^^^^", 1, "^^^^^") + out(caret_blanked_text, "B002", 2, "^^^^^") +
             out(caret_text, "B003", 3, "^^^^^")},

        // Line shapes.
        {"a 10-character line is padded with blanks", "SHORT LINE\n",
         "SHORT LINE" + std::string(61, ' ') + "0001" + std::string(5, ' ') + "\n"},
        {"an empty line is a blank card", "\n\n", out("", "", 1) + out("", "", 2)},
        {"an 80-character line loses columns 72-75 and keeps 76-80", std::string(67, 'a') + "BRCH9876TAIL5\n",
         std::string(67, 'a') + "BRCH0001TAIL5\n"},
        {"an 81-character line loses its 81st character",
         std::string(67, 'a') + "BRCH9876TAIL5Z\n" + card("NEXT"),
         out(std::string(67, 'a'), "BRCH", 1, "TAIL5") + out("NEXT", "", 2)},
        {"a 100-character line loses characters 81-100",
         std::string(67, 'b') + "BRCH9876TAIL5" + "<<20 characters^^^>>\n" + card("NEXT"),
         out(std::string(67, 'b'), "BRCH", 1, "TAIL5") + out("NEXT", "", 2)},
        {"a line end at column 82 ends the long line", std::string(67, 'c') + "BRCH9876TAIL5YZ\n" + "\n",
         out(std::string(67, 'c'), "BRCH", 1, "TAIL5") + out("", "", 2)},
        {"an unterminated last line is a card", card("C1^") + "LAST^",
         out("C1 ", "", 1) + out("LAST^", "", 2)},
        {"an unterminated 80-character line is a card", std::string(67, 'd') + "BRCH9876TAIL5",
         out(std::string(67, 'd'), "BRCH", 1, "TAIL5")},
        {"an unterminated 100-character line is one card",
         std::string(67, 'e') + "BRCH9876TAIL5" + std::string(20, 'x'),
         out(std::string(67, 'e'), "BRCH", 1, "TAIL5")},
        {"CR and NUL bytes are ordinary columns",
         std::string("CR\r\n", 4) + std::string("N\0L^\r", 5) + "\n" + std::string("\0", 1),
         out("CR\r", "", 1) + out(std::string("N\0L \r", 5), "", 2) + out(std::string("\0", 1), "", 3)},
        {"bytes outside ASCII are copied", "\xff\xfe^\x80\n\t^\n",
         out("\xff\xfe \x80", "", 1) + out("\t^", "", 2)},
    };
    add_discard_rows(rows);
    for (const shaped_deck& deck : line_length_decks())
        rows.push_back({deck.name, deck.input, reference_deck::renumbered(deck.input, false)});

    for (const plain_row& row : rows)
        expect_run({row.name, {.argv = args{"deck"}, .input = row.input}, row.expected});

    // Reads that return a byte or a few at a time, as from a slow pipe.
    const std::string deck = mixed_deck();
    for (const std::size_t piece_size : {std::size_t{1}, std::size_t{3}}) {
        expect_run({label("fed through a pipe in pieces of ", static_cast<long long>(piece_size)),
                    {.argv = args{"deck"},
                     .input_as = input_kind::streamed,
                     .write_input = in_pieces(deck, piece_size, std::chrono::microseconds(20))},
                    reference_deck::renumbered(deck, false)});
    }
}

TEST(DeckPlainMode, LastCardBeforeDiscardsKeepsItsCarets)
{
    // Discard cards after the last card leave it read while more input follows, where a
    // reader that blanks carets as it reads has to give them back; their own carets, right
    // after its line, are no part of it.
    const std::string discards = [] {
        std::string lines;
        for (int i = 0; i < 3; ++i)
            lines += card(every_discard_pattern().front() + "^^^^ after the last card ^^^^");
        return lines;
    }();
    const std::vector<std::pair<std::string, std::string>> last_lines = {
        {"empty", "\n"},
        {"a caret alone", "^\n"},
        {"10 columns", "^2345678^0\n"},
        {"40 columns", std::string(40, '^') + "\n"},
        {"63 columns", std::string(63, '^') + "\n"},
        {"64 columns", std::string(64, '^') + "\n"},
        {"80 columns", card(std::string(41, '^'))},
        {"80 columns and a CR", std::string(80, '^') + "\r\n"},
        {"120 columns", std::string(120, '^') + "\n"},
    };
    for (const auto& [name, last_line] : last_lines) {
        for (const bool overlay_mode : {false, true}) {
            SCOPED_TRACE(name + (overlay_mode ? ", overlay mode" : ""));
            const std::string deck = card("^FIRST^") + last_line + discards;
            const deck_outcome result =
                run_deck({.argv = overlay_mode ? args{"deck", "-s"} : args{"deck"}, .input = deck});
            EXPECT_TRUE(result.exited_with(0)) << result.describe_status();
            EXPECT_TRUE(same_bytes(result.out, reference_deck::renumbered(deck, overlay_mode)));
        }
    }
}

TEST(DeckPlainMode, DevNullWritesNothing)
{
    for (const char* option : {"", "-s"})
        expect_run({option, {.argv = args{"deck", option}, .input_as = input_kind::dev_null}, ""});
}

TEST(DeckPlainMode, NumbersPast9999AreAsterisks)
{
    std::string input;
    std::string expected;
    for (int number = 1; number <= 10002; ++number) {
        const std::string text = label("CARD ", number);
        input += card(text, label("B", number % 1000), label("T", number % 10000));
        expected += out(text, label("B", number % 1000), number, label("T", number % 10000));
        // A discard card uses no number.
        if (number == 5000)
            for (const std::string& pattern : every_discard_pattern())
                input += card(pattern);
    }
    // Where the expected output turns to asterisks: card 9999, then card 10,000.
    constexpr auto line = reference_deck::output_line_length;
    constexpr auto number = reference_deck::number_columns;
    ASSERT_EQ(expected.substr(9998 * line + number.offset(), number.width()), "9999");
    ASSERT_EQ(expected.substr(9999 * line + number.offset(), number.width()), "****");
    expect_run({"10,002 cards", {.argv = args{"deck"}, .input = input}, expected});
}

TEST(DeckPlainMode, LargeMixedDeckFromAPipe)
{
    // Large and mixed, from a pipe: short, long, 80-column, discard and caret lines.
    std::string input;
    for (int i = 0; i < 1800; ++i)
        input += mixed_line(i);
    expect_run({"1,800 lines",
                {.argv = args{"deck"}, .input = input, .input_as = input_kind::pipe},
                reference_deck::renumbered(input, false),
                0,
                ::testing::IsEmpty(),
                ""});
}

} // namespace
