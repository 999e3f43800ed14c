// SPDX-License-Identifier: MIT
// The renumbering pass: one loop, one card held back until its successor is known.
#include "renumber_pass.hpp"

#include "card_image.hpp"
#include "overlay_entry.hpp"

#include <cstdint>
#include <cstring>

namespace {

// Plain and overlay mode get a loop each, so plain mode pays nothing for -s.
template <bool overlay_mode> void run_pass(input_stream& input, output_stream& output) noexcept
{
    // Cards are read straight into the output buffer: the held card at the commit point,
    // the next card in the slot after it. Writing the held card is then only putting its
    // number and line end in place and committing it, and the next card becomes the held one.
    constexpr std::size_t two_cards = 2 * card_line_length;
    static_assert(card_line_length + card_width + card_store_overrun <= two_cards + stream_slack,
                  "the reader's stores past the next card must stay in the output buffer");
    input_cursor in(input, read_window);
    output_cursor out(output, two_cards);
    std::uint64_t sequence_number = 0;
    entry_state entry = entry_state::entry_none;

    char* slots = out.reserve();
    if (slots == nullptr)
        return;
    card_image held_card{slots};
    if (!read_card(in, held_card))
        return;
    // The held card waits for its successor: a discard card must not count as one,
    // and in overlay mode the successor may hand it a new branch.
    while ((slots = out.reserve(card_line_length)) != nullptr) {
        // A flush moves the held card to the front of the buffer.
        held_card.columns = slots;
        card_image next_card{slots + card_line_length};
        if (!read_card(in, next_card))
            break;
        // A discard card's slot is simply read over.
        if (is_discard_card(next_card))
            continue;
        blank_carets(held_card);
        held_card_outcome outcome = held_card_outcome::written;
        if constexpr (overlay_mode) {
            // With neither card an entry card the held card is written and the state stays:
            // deciding only the rest keeps the counter in a register.
            if (is_overlay_entry_card(next_card) || is_overlay_entry_card(held_card)) [[unlikely]] {
                const entry_decision decision = decide_held_card(entry, is_overlay_entry_card(held_card),
                                                                 is_overlay_entry_card(next_card));
                entry = decision.state;
                outcome = decision.outcome;
            }
        }
        switch (outcome) {
        case held_card_outcome::written:
            write_card(held_card, ++sequence_number);
            break;
        case held_card_outcome::written_with_branch:
            write_card_with_branch(held_card, next_card, ++sequence_number);
            break;
        case held_card_outcome::removed:
            std::memcpy(held_card.columns, next_card.columns, card_width);
            held_card.may_hold_caret = next_card.may_hold_caret;
            continue;
        }
        out.commit(card_line_length);
        // The next card is now at the commit point: it is the held card.
        held_card = next_card;
    }
    // A failed read ends the run without the card it left held, and a failed write ends it early.
    if (slots == nullptr || input.error() != 0)
        return;
    // The last card is written as read: it keeps its carets and gets no overlay decision.
    write_card(held_card, ++sequence_number);
    out.commit(card_line_length);
}

} // namespace

void renumber_deck(input_stream& in, output_stream& out, bool overlay_mode) noexcept
{
    if (overlay_mode)
        run_pass<true>(in, out);
    else
        run_pass<false>(in, out);
}
