// SPDX-License-Identifier: MIT
// The two card slots of the pass, in the output buffer where the cards will be written from.
#pragma once

#include "card_image.hpp"
#include "card_reader.hpp"
#include "input.hpp"
#include "output.hpp"

#include <cstring>

namespace deck {

// The held card lies at the output's commit point and the next card in the slot after it,
// so writing the held card is putting its number and line end in place and committing it.
// Both slots are worked out from the commit point each time they are asked for: a flush
// moves it, and a pointer kept across one would go stale. The cards are read by reader.
template <class chunks> class card_slots {
  public:
    card_slots(output_stream& out, const card_reader<chunks>& reader) noexcept : reader_(reader), out_(out)
    {
        take_commit_point();
    }
    card_slots(const card_slots&) = delete;
    card_slots& operator=(const card_slots&) = delete;
    ~card_slots() { out_.commit_to(held_slot_); }

    card_ref held_card() const noexcept { return {held_slot_, held_may_hold_caret_}; }
    card_ref next_card() const noexcept { return {next_slot(), next_may_hold_caret_}; }

    // Read the next line into their slot, after making room for both slots: false at end
    // of input, or once a read or a write has failed. A next card read over a discarded
    // one takes its slot.
    bool read_held_card(input_stream& in, read_position& at) noexcept
    {
        return make_room() && read_into(in, at, {held_slot_}, held_may_hold_caret_);
    }
    bool read_next_card(input_stream& in, read_position& at) noexcept
    {
        return make_room() && read_into(in, at, {next_slot()}, next_may_hold_caret_);
    }

    // Commits the held card, written in place; the next card, at the commit point now,
    // becomes the held card.
    void commit_held_card() noexcept
    {
        held_slot_ += card_line_length;
        held_may_hold_caret_ = next_may_hold_caret_;
    }
    // Drops the held card: the next card moves back over it and becomes the held card.
    void remove_held_card() noexcept
    {
        std::memcpy(held_slot_, next_slot(), card_width);
        held_may_hold_caret_ = next_may_hold_caret_;
    }

  private:
    // The room both slots take from the commit point on: the held card's line and the next
    // card's. The reader's stores past the next card land in the output's slack.
    static constexpr std::size_t slots_room = 2 * card_line_length;
    static_assert(card_line_length + card_width + card_reader<chunks>::stores_past_card <=
                      slots_room + output_slack,
                  "the reader's stores past the next card must stay in the output buffer");

    char* next_slot() const noexcept { return held_slot_ + card_line_length; }

    // Flushes the committed cards first if the buffer lacks room for both slots; the held
    // card moves along. False when that write fails.
    bool make_room() noexcept { return held_slot_ <= room_end_ || flush_keeping_held_card(); }

    bool read_into(input_stream& in, read_position& at, card_ref card, bool& may_hold_caret) const noexcept
    {
        const bool read = reader_.read_card(in, at, card);
        may_hold_caret = card.may_hold_caret;
        return read;
    }

    void take_commit_point() noexcept
    {
        held_slot_ = out_.commit_point();
        // The whole block always holds both slots; what is left of it may not.
        room_end_ = held_slot_ + out_.room() - slots_room;
    }

    bool flush_keeping_held_card() noexcept
    {
        const char* const held = held_slot_;
        out_.commit_to(held_slot_);
        const bool flushed = out_.flush();
        take_commit_point();
        std::memmove(held_slot_, held, card_width);
        return flushed;
    }

    const card_reader<chunks>& reader_;
    output_stream& out_;
    char* held_slot_ = nullptr;
    char* room_end_ = nullptr;
    bool held_may_hold_caret_ = true;
    bool next_may_hold_caret_ = true;
};

} // namespace deck
