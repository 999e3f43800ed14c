// SPDX-License-Identifier: MIT
// Overlay entry card removal: the decisions that -s adds to the pass.
#pragma once

#include "card_image.hpp"

enum class entry_state {
    entry_none, // no entry card has arrived as the next card or been written as itself
    entry_seen, // one has arrived as the next card; the first decided as held is kept
    entry_kept, // one has been written as itself; later held ones are removed
};

// What becomes of the held card once the card after it is known.
enum class held_card_outcome { written, written_with_branch, removed };

// Holds the run's entry_state and decides, for each held card, whether it stays, goes,
// or takes the branch of the card after it. It writes nothing: the pass does.
class overlay_entry_removal {
  public:
    // Does next_card, an entry card, hand its branch to the held card? The first entry
    // card to arrive does not: the card before it keeps its own branch.
    bool new_card_decision(card_image next_card) noexcept
    {
        if (!is_overlay_entry_card(next_card))
            return false;
        if (state_ != entry_state::entry_none)
            return true;
        state_ = entry_state::entry_seen;
        return false;
    }

    // Is held_card written as itself? An entry card is, only while none has been kept.
    bool held_card_decision(card_image held_card) noexcept
    {
        if (!is_overlay_entry_card(held_card))
            return true;
        if (state_ == entry_state::entry_kept)
            return false;
        state_ = entry_state::entry_kept;
        return true;
    }

    // The two decisions in turn: a held card that takes the next card's branch is written
    // whatever it is, an entry card included, and is not decided again.
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): held, then next, as the pass reads them
    held_card_outcome decide(card_image held_card, card_image next_card) noexcept
    {
        if (new_card_decision(next_card))
            return held_card_outcome::written_with_branch;
        return held_card_decision(held_card) ? held_card_outcome::written : held_card_outcome::removed;
    }

  private:
    entry_state state_ = entry_state::entry_none;
};
