// SPDX-License-Identifier: MIT
// The renumbering pass, one instance for each vector layer the card reader can be built over,
// best first: deck runs the first this processor can run, and the tests go through them all.
// Also what the pass tells an observer of each line it reads, in input order, and how the
// observer ends the pass.
#pragma once

#include "card_image.hpp"
#include "input.hpp"
#include "output.hpp"
#include "overlay_entry.hpp"

#include <span>
#include <string_view>

namespace deck {

// A held card as the pass settles it, and what the pass knew of it then.
struct held_card_event {
    card_ref held_card;  // its carets in columns 1-40 blanked, but on the last card
    bool carets = false; // columns 1-40 held a caret as read
    // With -s only: the card is an overlay entry card; an entry card had been written as itself
    // before this card was settled.
    bool entry_card = false;
    bool entry_kept = false;
};

// What an observer is told of held_card, taken as read: before its carets are blanked and
// before its decision moves entry. Nothing for deck's own, which is told nothing.
template <class observer_type>
held_card_event held_card_event_for(card_ref held_card, bool held_is_entry, entry_state entry) noexcept
{
    if constexpr (!observer_type::observing)
        return {};
    return {.held_card = held_card,
            .carets = held_card.may_hold_caret && holds_caret(held_card),
            .entry_card = held_is_entry,
            .entry_kept = entry == entry_state::entry_kept};
}

// deck's own: it observes nothing and never ends the pass, and the pass makes no event for it.
struct no_observer {
    static constexpr bool observing = false;
    static constexpr bool ended() noexcept { return false; }
    void first(bool /*discard_card*/) noexcept {}
    void discarded() noexcept {}
    void decided(const held_card_event& /*held*/, card_ref /*next_card*/,
                 held_card_outcome /*outcome*/) noexcept
    {
    }
    void last(const held_card_event& /*held*/) noexcept {}
};

// deck-explain's, told of each line as the pass settles it.
class pass_observer {
  public:
    static constexpr bool observing = true;

    pass_observer() = default;
    pass_observer(const pass_observer&) = delete;
    pass_observer& operator=(const pass_observer&) = delete;

    // Whether the observer wants to be told no more: the pass then ends before its next read,
    // telling nothing and writing no further card.
    virtual bool ended() const noexcept = 0;
    // The deck's first card has been read and is held; discard_card: it holds a discard
    // pattern, which the pass never removes from the first card.
    virtual void first(bool discard_card) noexcept = 0;
    // The next card read was a discard card, and is gone.
    virtual void discarded() noexcept = 0;
    // The held card's outcome, decided with the card after it. Written cards are numbered in
    // the order of these calls.
    virtual void decided(const held_card_event& held, card_ref next_card,
                         held_card_outcome outcome) noexcept = 0;
    // The card held at the end of input, about to be written as read.
    virtual void last(const held_card_event& held) noexcept = 0;

  protected:
    ~pass_observer() = default;
};

struct pass_entry {
    std::string_view name; // the vector layer's
    // Whether this processor has the instructions the layer uses.
    bool (*runs_here)() noexcept;
    // The pass as renumber_deck runs it.
    void (*renumber)(input_stream& in, output_stream& out, bool overlay_mode) noexcept;
    // The same pass, telling observer what becomes of each line.
    void (*observe)(input_stream& in, output_stream& out, bool overlay_mode,
                    pass_observer& observer) noexcept;
};

// Every pass this build holds; the portable one, last, runs anywhere.
std::span<const pass_entry> pass_table() noexcept;

// The first of pass_table() that this processor runs.
const pass_entry& best_pass() noexcept;

// Renumbers the deck on in onto out over the best pass, removing discard cards and, in overlay
// mode, overlay entry cards. It stops early when either stream fails.
void renumber_deck(input_stream& in, output_stream& out, bool overlay_mode) noexcept;

} // namespace deck
