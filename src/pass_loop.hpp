// SPDX-License-Identifier: MIT
// The loop of the renumbering pass, written once over the card reader it is given.
#pragma once

#include "card_image.hpp"
#include "overlay_entry.hpp"
#include "stream.hpp"

#include <cstdint>
#include <cstring>

// The reader of the chunk layer: read_card leaves the carets in place, and they are blanked
// just before a card is written, since the card written at the end of input keeps them.
// A reader blanks, and gives back, the carets of the card it reads; it is told when that card
// becomes the held card, so that a reader that blanks as it reads can restore the last one.
struct chunk_card_reader {
    static bool read(input_cursor& in, card_image& card) noexcept { return read_card(in, card); }
    static void keep_as_held() noexcept {}
    // Before a card is written with a successor.
    static void blank_carets(card_image card) noexcept { ::blank_carets(card); }
    // Before the card held at the end of input is written.
    static void restore_carets(card_image /*card*/) noexcept {}
};

// Plain and overlay mode get a loop each, so plain mode pays nothing for -s.
template <bool overlay_mode, class card_reader>
inline void run_pass(input_stream& input, output_stream& output) noexcept
{
    // Cards are read straight into the output buffer: the held card at the commit point,
    // the next card in the slot after it. Writing the held card is then only putting its
    // number and line end in place and committing it, and the next card becomes the held one.
    constexpr std::size_t two_cards = 2 * card_line_length;
    static_assert(card_line_length + card_width + card_store_overrun <= two_cards + stream_slack,
                  "the reader's stores past the next card must stay in the output buffer");
    input_cursor in(input, read_window);
    output_cursor out(output, two_cards);
    card_reader reader;
    std::uint64_t sequence_number = 0;
    entry_state entry = entry_state::entry_none;

    char* slots = out.reserve();
    if (slots == nullptr)
        return;
    card_image held_card{slots};
    if (!reader.read(in, held_card))
        return;
    reader.keep_as_held();
    // The held card waits for its successor: a discard card must not count as one,
    // and in overlay mode the successor may hand it a new branch.
    while ((slots = out.reserve(card_line_length)) != nullptr) {
        // A flush moves the held card to the front of the buffer.
        held_card.columns = slots;
        card_image next_card{slots + card_line_length};
        if (!reader.read(in, next_card))
            break;
        // A discard card's slot is simply read over.
        if (is_discard_card(next_card))
            continue;
        reader.blank_carets(held_card);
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
            reader.keep_as_held();
            continue;
        }
        out.commit(card_line_length);
        // The next card is now at the commit point: it is the held card.
        held_card = next_card;
        reader.keep_as_held();
    }
    // A failed read ends the run without the card it left held, and a failed write ends it early.
    if (slots == nullptr || input.error() != 0)
        return;
    // The last card is written as read: it keeps its carets and gets no overlay decision.
    reader.restore_carets(held_card);
    write_card(held_card, ++sequence_number);
    out.commit(card_line_length);
}
