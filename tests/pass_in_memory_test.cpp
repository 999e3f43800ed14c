// SPDX-License-Identifier: MIT
// The pass over memory, through every card reader this processor runs: however the input
// arrives in pieces, the output is what the rules give, and deck-explain's report tells it.
#include "deck_cards.hpp"
#include "deck_tables.hpp"
#include "explain_report.hpp"
#include "line_lengths.hpp"
#include "output.hpp"
#include "pass_in_memory.hpp"
#include "pass_table.hpp"
#include "report_replay.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace deck;

// The pass over input in pieces of piece_size bytes, the streams' errors checked.
std::string renumber_checked(std::string_view input, std::size_t piece_size, bool overlay_mode,
                             const pass_entry& reader)
{
    pass_result result = renumber_in_memory(input, piece_size, overlay_mode, reader);
    EXPECT_TRUE(result.flushed);
    EXPECT_EQ(result.read_error, 0);
    return std::move(result.output);
}

// Appends short lines until deck is exactly size bytes long.
void fill_to(std::string& deck, std::size_t size)
{
    while (deck.size() < size) {
        const std::size_t room = size - deck.size();
        deck += std::string(std::min<std::size_t>(room, 60) - 1, 'p') + "\n";
    }
}

// About 600 KiB: mixed lines around a card placed at offset boundary_card_at (so that it
// meets the end of the first block as chosen), a line longer than a block, and an
// unterminated last line.
std::string boundary_deck(std::size_t boundary_card_at, std::string_view boundary_card)
{
    std::string deck;
    for (int i = 0; deck.size() < 100000; ++i)
        deck += mixed_line(i);
    fill_to(deck, boundary_card_at);
    deck += boundary_card;
    for (int i = 0; deck.size() < 300000; ++i)
        deck += mixed_line(i);
    deck += "^long" + std::string(stream_block_size + 12345, 'L') + "\n";
    for (int i = 0; deck.size() < 600000; ++i)
        deck += mixed_line(i);
    deck += std::string(2 * stream_block_size, 'U');
    return deck;
}

// The readers of the build that this processor runs. Each one it cannot run is named in the
// test's output and among its properties, so that a reader left untested shows.
std::vector<const pass_entry*> readers_to_test()
{
    std::string skipped;
    for (const pass_entry& reader : pass_table()) {
        if (!reader.runs_here()) {
            std::cout << "[   NOTE   ] reader " << reader.name
                      << " not tested: this processor does not run it\n";
            skipped += skipped.empty() ? "" : " ";
            skipped += reader.name;
        }
    }
    if (!skipped.empty())
        ::testing::Test::RecordProperty("readers_not_run_here", skipped);
    return passes_run_here();
}

// Calls check(reader, input, overlay_mode, expected) for every reader this processor runs,
// every deck and both modes, under a trace naming the three; expected is what the rules give.
template <class check_one>
void for_every_reader_deck_and_mode(const std::vector<shaped_deck>& decks, const check_one& check)
{
    for (const pass_entry* reader : readers_to_test()) {
        SCOPED_TRACE(reader->name);
        for (const shaped_deck& deck : decks) {
            SCOPED_TRACE(deck.name);
            for (const bool overlay_mode : {false, true}) {
                SCOPED_TRACE(overlay_mode ? "-s" : "plain");
                check(*reader, deck.input, overlay_mode,
                      reference_deck::renumbered(deck.input, overlay_mode));
            }
        }
    }
}

// Each deck in both modes, read whole and in pieces that put line ends on every side of a refill.
void expect_rules_at_every_piece_size(const std::vector<shaped_deck>& decks,
                                      const std::vector<std::size_t>& piece_sizes)
{
    for_every_reader_deck_and_mode(decks, [&](const pass_entry& reader, const std::string& input,
                                              bool overlay_mode, const std::string& expected) {
        EXPECT_TRUE(same_bytes(renumber_checked(input, input.size(), overlay_mode, reader), expected));
        for (const std::size_t piece_size : piece_sizes) {
            SCOPED_TRACE(label("pieces of ", static_cast<long long>(piece_size)));
            EXPECT_TRUE(same_bytes(renumber_checked(input, piece_size, overlay_mode, reader), expected));
        }
    });
}

TEST(PassInMemory, BlockBoundariesAtEveryPieceSize)
{
    const std::string full_card = card("^boundary card^", "BNDY", "TAIL5");
    std::vector<shaped_deck> decks = {
        {"line end is the last byte of the first block", boundary_deck(stream_block_size - 81, full_card)},
        {"card straddles the first block end", boundary_deck(stream_block_size - 40, full_card)},
        {"line end is the first byte of the second block", boundary_deck(stream_block_size - 80, full_card)},
        {"entry mark straddles the first block end",
         boundary_deck(stream_block_size - 50, entry("EB", "XBND").line())},
        {"long line starts at the block end", boundary_deck(stream_block_size, std::string(300, '^') + "\n")},
    };
    for (const std::string& pattern : every_discard_pattern())
        decks.push_back({"discard pattern " + pattern + " straddles the first block end",
                         boundary_deck(stream_block_size - 10, pattern + "^^\n")});
    for (const shaped_deck& deck : decks) {
        // The entry cards are there to be removed.
        ASSERT_LT(reference_deck::renumbered(deck.input, true).size(),
                  reference_deck::renumbered(deck.input, false).size())
            << deck.name;
    }
    expect_rules_at_every_piece_size(decks, {1, 2, 79, 80, 81, 82, 4096});
}

TEST(PassInMemory, LineLengthsAtEveryPieceSize)
{
    expect_rules_at_every_piece_size(line_length_decks(), {1, 16, 81, 97, 4096});
}

TEST(PassInMemory, EveryLineLengthAtEveryOffsetBeforeTheBlockEnd)
{
    // The probe line starts 0 to 112 bytes before the first block ends, so that its line end,
    // and the window of a wide reader, fall on either side of the refill.
    for (const pass_entry* reader : readers_to_test()) {
        for (const std::size_t length : probe_line_lengths) {
            for (std::size_t before_end = 0; before_end <= 112; ++before_end) {
                const std::string deck = deck_with_probe_at(stream_block_size - before_end, length, true);
                for (const bool overlay_mode : {false, true}) {
                    EXPECT_TRUE(same_bytes(renumber_checked(deck, deck.size(), overlay_mode, *reader),
                                           reference_deck::renumbered(deck, overlay_mode)))
                        << reader->name << ": a line of " << length << " columns, starting " << before_end
                        << " bytes before the end of the first block" << (overlay_mode ? ", -s" : "");
                }
            }
        }
    }
}

TEST(PassInMemory, EmptyInputWritesNothing)
{
    for (const pass_entry* reader : readers_to_test())
        for (const bool overlay_mode : {false, true})
            EXPECT_EQ(renumber_checked("", 1, overlay_mode, *reader), "") << reader->name;
}

// The decks of the end-to-end tables, through every reader in both modes, in pieces that
// put line ends on every side of a refill: the rules give the output, and the report of
// deck-explain over the same reader, applied to the deck, gives it again.
TEST(PassInMemory, EndToEndDecksThroughEveryReader)
{
    std::vector<shaped_deck> decks;
    for (const plain_row& row : plain_mode_table())
        decks.push_back({row.name, row.input});
    for (const overlay_row& row : overlay_mode_table())
        decks.push_back({row.name, deck_of(row.deck)});
    decks.push_back({"mixed deck", mixed_deck()});
    for_every_reader_deck_and_mode(decks, [](const pass_entry& reader, const std::string& input,
                                             bool overlay_mode, const std::string& expected) {
        for (const std::size_t piece_size : {std::size_t{1}, std::size_t{97}, input.size()}) {
            EXPECT_TRUE(same_bytes(renumber_checked(input, piece_size, overlay_mode, reader), expected));
            const pass_result report = run_explain(input, piece_size, overlay_mode, reader);
            const reference_deck::replayed_report replayed =
                reference_deck::replay_report(input, report.output);
            EXPECT_EQ(replayed.problem, "");
            EXPECT_TRUE(same_bytes(replayed.output, expected)) << "the report applied to the deck";
        }
    });
}

// A report whose output fails ends deck's pass under it: the pass reads on no further than
// the card it is at, rather than through the rest of the deck.
TEST(PassInMemory, AFailedReportEndsThePass)
{
    struct counted_deck {
        std::string_view rest;
        std::size_t served = 0;
    };
    const std::string deck = [] {
        std::string cards;
        for (int i = 0; cards.size() < 32 * stream_block_size; ++i)
            cards += mixed_line(i);
        return cards;
    }();
    // Each stream holds a whole block: too big for a stack under the sanitizers.
    static std::optional<input_stream> in;
    static std::optional<output_stream> out;
    for (const pass_entry* pass : readers_to_test()) {
        for (const bool overlay_mode : {false, true}) {
            SCOPED_TRACE(pass->name);
            SCOPED_TRACE(overlay_mode ? "-s" : "plain");
            counted_deck input{deck};
            in.emplace(
                [](void* context, char* dest, std::size_t room, int& /*error*/) noexcept {
                    auto& from = *static_cast<counted_deck*>(context);
                    const std::size_t count = std::min(room, from.rest.size());
                    std::memcpy(dest, from.rest.data(), count);
                    from.rest.remove_prefix(count);
                    from.served += count;
                    return count;
                },
                &input);
            out.emplace(
                [](void* /*context*/, const char* /*bytes*/, std::size_t /*count*/) noexcept { return EIO; },
                nullptr);
            explain_deck(*pass, *in, *out, overlay_mode);
            EXPECT_EQ(out->error(), EIO);
            // The report's first block fails after some thousands of rows; the deck holds far more.
            EXPECT_LT(input.served, deck.size() / 4);
        }
    }
}

// The table holds every reader this build has, the portable one last and runnable anywhere,
// and deck takes the first this processor runs.
TEST(CardReaders, TableEndsWithThePortableReaderAndDeckTakesTheFirstThatRuns)
{
    const std::span<const pass_entry> readers = pass_table();
    ASSERT_FALSE(readers.empty());
    EXPECT_EQ(readers.back().name, "portable");
    EXPECT_TRUE(readers.back().runs_here());
    const std::vector<const pass_entry*> here = passes_run_here();
    ASSERT_FALSE(here.empty());
    EXPECT_EQ(&best_pass(), here.front());
#if defined(__x86_64__) && !defined(DECK_PORTABLE)
    // An x86-64 build always holds SSE2, and AVX2 for the processors that have it.
    EXPECT_EQ(readers.size(), 3U);
#endif
}

} // namespace
