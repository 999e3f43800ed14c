// The pass over memory: however the input arrives in pieces, the output is the same.
#include "deck_cards.hpp"
#include "renumber_pass.hpp"
#include "stream.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string run_pass(std::string_view input, std::size_t piece_size, bool overlay_mode)
{
    std::string output;
    // Each stream holds a whole block: too big for the stack under the sanitizers.
    auto in = std::make_unique<input_stream>(input, piece_size);
    auto out = std::make_unique<output_stream>(output);
    renumber_deck(*in, *out, overlay_mode);
    EXPECT_TRUE(out->flush());
    EXPECT_EQ(in->error(), 0);
    return output;
}

// Lines of every shape the reader distinguishes, with discard and entry cards among them.
std::string mixed_line(int i)
{
    switch (i % 7) {
    case 0:
        return card(label("^card ", i) + "^", label("B", i % 1000), label("T", i));
    case 1:
        return std::string(static_cast<std::size_t>(i % 81), 'a' + i % 26) + "^\n";
    case 2:
        return std::string(80, 'f') + "\n";
    case 3:
        return std::string(static_cast<std::size_t>(81 + i % 200), 'l') + "\n";
    case 4:
        return (i % 2 == 0 ? std::string(discard_pattern_1) : std::string(discard_pattern_2)) + " drop\n";
    case 5:
        return entry(label("E", i % 100), label("X", i % 1000)).line();
    default:
        return i % 3 == 0 ? "\n" : std::string("\r\0\r\n", 4);
    }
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

TEST(PassInMemory, PieceSizesGiveIdenticalOutput)
{
    const std::string full_card = card("^boundary card^", "BNDY", "TAIL5");
    struct deck_row {
        const char* name;
        std::string deck;
    };
    const std::vector<deck_row> decks = {
        {"line end is the last byte of the first block", boundary_deck(stream_block_size - 81, full_card)},
        {"card straddles the first block end", boundary_deck(stream_block_size - 40, full_card)},
        {"line end is the first byte of the second block", boundary_deck(stream_block_size - 80, full_card)},
        {"discard pattern straddles the first block end",
         boundary_deck(stream_block_size - 10, std::string(discard_pattern_1) + "^^\n")},
        {"long line starts at the block end", boundary_deck(stream_block_size, std::string(300, '^') + "\n")},
    };
    const std::vector<std::size_t> piece_sizes = {1, 2, 79, 80, 81, 82, 4096};

    for (const deck_row& row : decks) {
        SCOPED_TRACE(row.name);
        const std::string plain = run_pass(row.deck, row.deck.size(), false);
        ASSERT_TRUE(same_bytes(plain, reference_plain_pass(row.deck)));
        const std::string overlay = run_pass(row.deck, row.deck.size(), true);
        // The entry cards are there to be removed.
        ASSERT_LT(overlay.size(), plain.size());
        for (const std::size_t piece_size : piece_sizes) {
            SCOPED_TRACE(label("pieces of ", piece_size));
            EXPECT_TRUE(same_bytes(run_pass(row.deck, piece_size, false), plain));
            EXPECT_TRUE(same_bytes(run_pass(row.deck, piece_size, true), overlay));
        }
    }
}

TEST(PassInMemory, EmptyInputWritesNothing)
{
    for (const bool overlay_mode : {false, true})
        EXPECT_EQ(run_pass("", 1, overlay_mode), "");
}

} // namespace
