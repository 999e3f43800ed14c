// SPDX-License-Identifier: MIT
// Overlay entry card removal: the decisions that -s adds to the pass, as pure steps of
// the run's entry_state. They write nothing: the pass does, from the outcome.
#pragma once

#include <cstdint>

namespace deck {

enum class entry_state : std::uint8_t {
    entry_none, // no entry card has arrived as the next card or been written as itself
    entry_seen, // one has arrived as the next card; the first decided as held is kept
    entry_kept, // one has been written as itself; later held ones are removed
};

// What becomes of the held card once the card after it is known.
enum class held_card_outcome : std::uint8_t { written, written_with_branch, removed };

struct new_card_result {
    entry_state state;
    bool merged; // the held card takes the next card's branch and is not decided again
};

// The card just read, an entry card or not. The first entry card to arrive hands no
// branch: the card before it keeps its own.
constexpr new_card_result new_card_decision(entry_state state, bool next_is_entry) noexcept
{
    if (!next_is_entry)
        return {state, false};
    if (state == entry_state::entry_none)
        return {entry_state::entry_seen, false};
    return {state, true};
}

struct held_card_result {
    entry_state state;
    bool written; // as itself; otherwise removed
};

// The held card, when it took no branch: an entry card is written only while none has
// been kept.
constexpr held_card_result held_card_decision(entry_state state, bool held_is_entry) noexcept
{
    if (!held_is_entry)
        return {state, true};
    if (state == entry_state::entry_kept)
        return {state, false};
    return {entry_state::entry_kept, true};
}

struct entry_decision {
    entry_state state;
    held_card_outcome outcome;
};

// The two decisions in turn. A held card that takes the next card's branch is written
// whatever it is, an entry card included.
constexpr entry_decision decide_held_card(entry_state state, bool held_is_entry, bool next_is_entry) noexcept
{
    const new_card_result after_next = new_card_decision(state, next_is_entry);
    if (after_next.merged)
        return {after_next.state, held_card_outcome::written_with_branch};
    const held_card_result after_held = held_card_decision(after_next.state, held_is_entry);
    return {after_held.state, after_held.written ? held_card_outcome::written : held_card_outcome::removed};
}

} // namespace deck
