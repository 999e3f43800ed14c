// SPDX-License-Identifier: MIT
// The built deck with -s: which overlay entry cards stay, and which branch each card carries.
#include "deck_cards.hpp"
#include "deck_runner.hpp"
#include "deck_tables.hpp"
#include "line_lengths.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Runs deck with -s and holds its output to table rows or, for larger decks, to the reference
// renumbering with its overlay argument true. Plain runs serve as the contrast: there entry cards
// stay, and a deck without any must come out the same in both modes.
class DeckOverlayMode : public ::testing::Test, protected overlay_cards {};

TEST_F(DeckOverlayMode, TableOfDecks)
{
    for (const overlay_row& row : overlay_mode_table())
        expect_run(
            {row.name, {.argv = args{"deck", "-s"}, .input = deck_of(row.deck)}, output_of(row.expected)});

    for (const shaped_deck& deck : line_length_decks())
        expect_run({deck.name,
                    {.argv = args{"deck", "-s"}, .input = deck.input},
                    reference_deck::renumbered(deck.input, true)});

    // Reads that return a byte at a time, as from a slow pipe.
    const std::string deck = mixed_deck();
    // A line is spread over many reads here, yet the expected bytes are those for the unbroken
    // deck.
    expect_run({"fed through a pipe a byte at a time",
                {.argv = args{"deck", "-s"},
                 .input_as = input_kind::streamed,
                 .write_input = in_pieces(deck, 1, std::chrono::microseconds(20))},
                reference_deck::renumbered(deck, true)});
}

TEST_F(DeckOverlayMode, PlainModeKeepsEveryEntryCardWithItsOwnBranch)
{
    expect_run(
        {"long mixed deck",
         {.argv = args{"deck"}, .input = deck_of({C1, C2, E1, C3, C4, E2, C5, E3, C6})},
         output_of({own(C1), own(C2), own(E1), own(C3), own(C4), own(E2), own(C5), own(E3), own(C6)})});
}

TEST_F(DeckOverlayMode, DeckWithoutEntryCardsIsWrittenAsInPlainMode)
{
    std::ifstream sample(DECK_EXAMPLES_DIR "/sample.deck", std::ios::binary);
    // Without this stop, a failed open would leave an empty deck, and the sample would go
    // untested.
    ASSERT_TRUE(sample) << "cannot open the sample deck";
    const std::string sample_deck{std::istreambuf_iterator<char>(sample), std::istreambuf_iterator<char>()};
    std::string built_deck = deck_of({C1, N, K, C2});
    for (const std::string& pattern : every_discard_pattern())
        built_deck += pattern + "\n";
    // A line shorter than a card, one of 100 columns, past a card's 80, and a last line whose
    // caret ends the input with no line end.
    built_deck += "short ^ card\n" + std::string(100, '^') + "\n" + "last^";
    for (const std::string& deck : {sample_deck, built_deck}) {
        // Computed once with overlay mode off, so -s is compared with the plain result, not with
        // the reference's own overlay handling.
        const std::string plain_output = reference_deck::renumbered(deck, false);
        expect_run({"plain", {.argv = args{"deck"}, .input = deck}, plain_output});
        expect_run({"-s", {.argv = args{"deck", "-s"}, .input = deck}, plain_output});
    }
}

} // namespace
