// SPDX-License-Identifier: MIT
// The card slots where a flush can catch them: every commit point in the last lines of a block.
#include "card_slots.hpp"
#include "deck_cards.hpp"
#include "input.hpp"
#include "output.hpp"
#include "pass_in_memory.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace deck;

// One pass over five cards drives the held and next slots through commit, removal and replacement,
// and is repeated with the output block filled to a different depth each time.
TEST(CardSlots, HeldCardSurvivesAFlushAtEveryOffset)
{
    // A written, B removed with C moved back over it, X discarded, C written, D last.
    const std::string deck = card("A") + card("B") + card("^C") + card("X") + card("D");
    // B and X leave no line and use up no number, so C gets 2 and D gets 3; C's caret comes out as
    // a blank.
    const std::string expected = out("A", "    ", 1) + out(" C", "    ", 2) + out("D", "    ", 3);
    // Too big for the stack under the sanitizers.
    static std::optional<memory_input> in;
    static std::optional<memory_output> output;
    // One byte more per round, from four card lines short of a full block to a block already full
    // before the first card.
    for (std::size_t filler = stream_block_size - 4 * card_line_length; filler <= stream_block_size;
         ++filler) {
        SCOPED_TRACE(filler);
        std::string sink;
        in.emplace(deck, deck.size());
        output.emplace(sink);
        output->write(std::string(filler, '.'));
        {
            card_number number;
            read_position cursor = in->position();
            const card_reader<portable_chunks> reader;
            card_slots<portable_chunks> slots(*output, reader);
            ASSERT_TRUE(slots.read_held_card(*in, cursor));
            ASSERT_TRUE(slots.read_next_card(*in, cursor));
            write_card(slots.held_card(), ++number);
            slots.commit_held_card();
            ASSERT_TRUE(slots.read_next_card(*in, cursor));
            // B goes unwritten and C, read as the next card, becomes the held one.
            slots.remove_held_card();
            ASSERT_TRUE(slots.read_next_card(*in, cursor));
            // With no commit or removal since X was read, D takes its place in the next slot; that
            // is how X is discarded.
            ASSERT_TRUE(slots.read_next_card(*in, cursor));
            reader.blank_carets(slots.held_card());
            write_card(slots.held_card(), ++number);
            slots.commit_held_card();
            // The input has ended, but D, held since the last commit, must still be there to
            // write.
            EXPECT_FALSE(slots.read_next_card(*in, cursor));
            write_card(slots.held_card(), ++number);
            slots.commit_held_card();
        }
        ASSERT_TRUE(output->flush());
        ASSERT_TRUE(same_bytes(sink, std::string(filler, '.') + expected));
    }
}

TEST(CardSlots, NoCardAfterAFailedWrite)
{
    static std::optional<memory_input> in;
    static std::optional<output_stream> output;
    const std::string deck = card("A") + card("B");
    in.emplace(deck, deck.size());
    // No descriptor has the number -1, so a write to it fails.
    output.emplace(-1);
    output->write(std::string(stream_block_size, '.'));
    read_position cursor = in->position();
    const card_reader<portable_chunks> reader;
    card_slots<portable_chunks> slots(*output, reader);
    // The input does hold cards: false here comes from the output, whose full block cannot be
    // written out to make room for a slot.
    EXPECT_FALSE(slots.read_held_card(*in, cursor));
    // The failure lasts: even one byte is refused afterwards.
    EXPECT_EQ(output->reserve(1), nullptr);
}

} // namespace
