// SPDX-License-Identifier: MIT
// The built deck in plain mode: discard cards, carets, line shapes, the number field.
#include "deck_cards.hpp"
#include "deck_runner.hpp"
#include "deck_tables.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

TEST(DeckPlainMode, TableOfDecks)
{
    for (const plain_row& row : plain_mode_table())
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
