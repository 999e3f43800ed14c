// SPDX-License-Identifier: MIT
// What the pass tells whoever watches it about each line it reads, in input order.
#pragma once

#include "card_image.hpp"
#include "overlay_entry.hpp"

namespace deck {

// deck's own: it watches nothing, and every call compiles away.
struct no_observer {
    static constexpr bool watching = false;
    void discarded() noexcept {}
    void decided(card_image /*held_card*/, card_image /*next_card*/, held_card_outcome /*outcome*/,
                 entry_state /*before*/, bool /*had_carets*/) noexcept
    {
    }
    void last(card_image /*held_card*/, entry_state /*entry*/) noexcept {}
};

// deck-explain's, told of each line as the pass settles it.
class pass_watcher {
  public:
    static constexpr bool watching = true;

    pass_watcher() = default;
    pass_watcher(const pass_watcher&) = delete;
    pass_watcher& operator=(const pass_watcher&) = delete;

    // The next card read was a discard card, and is gone.
    virtual void discarded() noexcept = 0;
    // The held card's outcome, decided with the card after it; with -s, before is the entry
    // state it was decided in. had_carets: columns 1-40 held a caret before blanking. Written
    // cards are numbered in the order of these calls.
    virtual void decided(card_image held_card, card_image next_card, held_card_outcome outcome,
                         entry_state before, bool had_carets) noexcept = 0;
    // The card held at the end of input, about to be written as read; entry is the state the
    // last decision left.
    virtual void last(card_image held_card, entry_state entry) noexcept = 0;

  protected:
    ~pass_watcher() = default;
};

} // namespace deck
