// SPDX-License-Identifier: MIT
// The built deck with -s: which overlay entry cards stay, and which branch each card carries.
#include "deck_cards.hpp"
#include "deck_runner.hpp"
#include "line_lengths.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using reference_deck::overlay_entry_mark;

constexpr std::size_t mark_at = reference_deck::entry_mark_columns.offset();

// C: ordinary card, E: overlay entry card, each with its branch (columns 68-71).
class DeckOverlayMode : public ::testing::Test {
  protected:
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
    static deck_card marked_discard(const std::string& pattern)
    {
        return {fixed(pattern + " discard", mark_at) + std::string(overlay_entry_mark), "D001", "D/t  "};
    }
    // An entry card but for the "^" in column 40: neither before nor after blanking is it one.
    const deck_card K = {fixed(" K caret in column 40", mark_at) + "^" +
                             std::string(overlay_entry_mark.substr(1)),
                         "K001", "K/t  "};
    // Columns 40-66 hold the mark, column 67 does not.
    const deck_card N = {fixed(" N near miss", mark_at) +
                             std::string(overlay_entry_mark.substr(0, overlay_entry_mark.size() - 1)) + "1",
                         "N001", "N/t  "};
};

struct overlay_row {
    std::string name;
    std::vector<deck_card> deck;
    std::vector<written> expected;
};

TEST_F(DeckOverlayMode, TableOfDecks)
{
    std::vector<overlay_row> rows = {
        {"long mixed deck",
         {C1, C2, E1, C3, C4, E2, C5, E3, C6},
         {own(C1), own(C2), own(E1), own(C3), takes(C4, E2), takes(C5, E3), own(C6)}},
        {"first entry card followed by an ordinary card stays", {C1, E1, C2}, {own(C1), own(E1), own(C2)}},
        {"a run of entry cards with none kept before",
         {C1, E1, E2, E3, C2},
         {own(C1), takes(E1, E2), takes(E2, E3), own(E3), own(C2)}},
        {"a run of entry cards after a kept one",
         {C0, E0, C1, E1, E2, E3, C2},
         {own(C0), own(E0), takes(C1, E1), takes(E1, E2), takes(E2, E3), own(C2)}},
        {"the first two entry cards in a row", {C1, E1, E2, C2}, {own(C1), takes(E1, E2), own(E2), own(C2)}},
        {"deck ending with a later entry card", {C1, E1, C2, E2}, {own(C1), own(E1), takes(C2, E2), own(E2)}},
        {"deck starting with an entry card", {E0, C1, E1, C2}, {own(E0), takes(C1, E1), own(C2)}},
        {"deck starting with two entry cards", {E0, E1, C2}, {own(E0), own(C2)}},
        {"deck starting with three entry cards", {E0, E1, E2, C1}, {own(E0), takes(E1, E2), own(C1)}},
        {"a lone entry card", {E0}, {own(E0)}},
        {"a caret in column 40 makes no entry card",
         {E0, C1, K, C2, K},
         {own(E0), own(C1), own(caret_blanked(K)), own(C2), own(K)}},
        {"a mark differing in column 67 makes no entry card",
         {E0, C1, N, C2},
         {own(E0), own(C1), own(N), own(C2)}},
    };
    for (const std::string& pattern : every_discard_pattern()) {
        const deck_card D = marked_discard(pattern);
        rows.insert(rows.end(),
                    {
                        {"a discard card of " + pattern + " between two entry cards does not separate them",
                         {C1, E1, D, E2, C2},
                         {own(C1), takes(E1, E2), own(E2), own(C2)}},
                        {"a discard card of " + pattern + " with the mark is never an entry card",
                         {E0, C1, D, C2, D},
                         {own(E0), own(C1), own(C2)}},
                    });
    }
    for (const overlay_row& row : rows)
        expect_run(
            {row.name, {.argv = args{"deck", "-s"}, .input = deck_of(row.deck)}, output_of(row.expected)});

    for (const shaped_deck& deck : line_length_decks())
        expect_run({deck.name,
                    {.argv = args{"deck", "-s"}, .input = deck.input},
                    reference_deck::renumbered(deck.input, true)});

    // Reads that return a byte at a time, as from a slow pipe.
    const std::string deck = mixed_deck();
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
    ASSERT_TRUE(sample) << "cannot open the sample deck";
    const std::string sample_deck{std::istreambuf_iterator<char>(sample), std::istreambuf_iterator<char>()};
    std::string built_deck = deck_of({C1, N, K, C2});
    for (const std::string& pattern : every_discard_pattern())
        built_deck += pattern + "\n";
    built_deck += "short ^ card\n" + std::string(100, '^') + "\n" + "last^";
    for (const std::string& deck : {sample_deck, built_deck}) {
        const std::string plain_output = reference_deck::renumbered(deck, false);
        expect_run({"plain", {.argv = args{"deck"}, .input = deck}, plain_output});
        expect_run({"-s", {.argv = args{"deck", "-s"}, .input = deck}, plain_output});
    }
}

} // namespace
