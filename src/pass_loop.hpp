// SPDX-License-Identifier: MIT
// The loop of the renumbering pass, one card held back until its successor is known, written
// once over the vector layer of its card reader and told to the observer it is given.
#pragma once

#include "card_image.hpp"
#include "card_reader.hpp"
#include "card_slots.hpp"
#include "input.hpp"
#include "output.hpp"
#include "overlay_entry.hpp"
#include "pass_table.hpp"

namespace deck {

// Plain and overlay mode get a loop each, so plain mode pays nothing for -s.
template <bool overlay_mode, class chunks, class observer_type>
inline void run_pass(input_stream& input, output_stream& output, observer_type& observer) noexcept
{
    read_position at = input.position();
    const card_reader<chunks> reader;
    card_slots<chunks> slots(output, reader);
    card_number sequence_number;
    entry_state entry = entry_state::entry_none;

    if (!slots.read_held_card(input, at))
        return;
    if constexpr (observer_type::observing)
        observer.first(is_discard_card(slots.held_card()));
    // Whether the held card is an entry card, known since it was the next card: blanking its
    // carets leaves the answer as it was.
    bool held_is_entry = overlay_mode && is_overlay_entry_card(slots.held_card());
    // The held card waits for its successor: a discard card must not count as one,
    // and in overlay mode the successor may hand it a new branch.
    while (!observer.ended() && slots.read_next_card(input, at)) {
        const card_ref next_card = slots.next_card();
        // The next read goes over a discard card.
        if (is_discard_card(next_card)) {
            observer.discarded();
            continue;
        }
        const card_ref held_card = slots.held_card();
        const held_card_event held = held_card_event_for<observer_type>(held_card, held_is_entry, entry);
        reader.blank_carets(held_card);
        held_card_outcome outcome = held_card_outcome::written;
        if constexpr (overlay_mode) {
            // With neither card an entry card the held card is written and the state stays;
            // that common case skips the decision, which costs more than the test.
            if (may_be_overlay_entry_card(next_card) || held_is_entry) [[unlikely]] {
                // Each card is compared with the mark in full once, when its lead matches.
                const bool next_is_entry =
                    may_be_overlay_entry_card(next_card) && is_overlay_entry_card(next_card);
                const entry_decision decision = decide_held_card(entry, held_is_entry, next_is_entry);
                entry = decision.state;
                outcome = decision.outcome;
                // Past this branch the next card is no entry card, and the held card was none.
                held_is_entry = next_is_entry;
            }
        }
        observer.decided(held, next_card, outcome);
        switch (outcome) {
        case held_card_outcome::written:
            write_card(held_card, ++sequence_number);
            break;
        case held_card_outcome::written_with_branch:
            write_card_with_branch(held_card, next_card, ++sequence_number);
            break;
        case held_card_outcome::removed:
            slots.remove_held_card();
            continue;
        }
        slots.commit_held_card();
    }
    // A failed read ends the run without the card it left held; a failed write, or an observer
    // that wants no more, ends it early.
    if (input.error() != 0 || output.error() != 0 || observer.ended())
        return;
    // The last card is written as read: it keeps its carets and gets no overlay decision.
    observer.last(held_card_event_for<observer_type>(slots.held_card(), held_is_entry, entry));
    write_card(slots.held_card(), ++sequence_number);
    slots.commit_held_card();
}

} // namespace deck
