// The renumbering pass: one loop, one card held back until its successor is known.
#include "renumber_pass.hpp"

#include "card_image.hpp"
#include "overlay_entry.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace {

constexpr column_range discard_columns{1, 21};
constexpr std::array<std::string_view, 2> discard_patterns{
    ",015022)024056,029036",
    ",068072)063067/061039",
};
constexpr column_range caret_columns{1, 40};

bool is_discard_card(const card_image& card) noexcept
{
    // Both patterns open with a comma, so most cards are settled by one byte.
    if (card[discard_columns.offset()] != discard_patterns[0].front())
        return false;
    const std::string_view columns = field(card, discard_columns);
    return columns == discard_patterns[0] || columns == discard_patterns[1];
}

void blank_carets(card_image& card) noexcept
{
    const auto zone = card.begin() + caret_columns.offset();
    std::replace(zone, zone + caret_columns.width(), '^', ' ');
}

// Plain and overlay mode get a loop each, so plain mode pays nothing for -s.
template <bool overlay_mode> void run_pass(input_stream& in, output_stream& out) noexcept
{
    std::array<card_image, 2> cards;
    // The held card waits for its successor: a discard card must not count as one,
    // and in overlay mode the successor may hand it a new branch.
    card_image* held_card = &cards[0];
    card_image* next_card = &cards[1];
    std::int64_t sequence_number = 0;
    overlay_entry_removal overlay;

    if (!read_card(in, *held_card))
        return;
    while (!out.failed() && read_card(in, *next_card)) {
        if (is_discard_card(*next_card))
            continue;
        blank_carets(*held_card);
        if constexpr (overlay_mode) {
            if (overlay.new_card_decision(out, *held_card, *next_card, sequence_number) ==
                new_card_result::go_on)
                overlay.held_card_decision(out, *held_card, sequence_number);
        } else {
            write_card(out, *held_card, ++sequence_number);
        }
        std::swap(held_card, next_card);
    }
    // A failed read ends the run without the card it left held.
    if (in.error() != 0)
        return;
    // The last card is written as read: it keeps its carets and gets no overlay decision.
    write_card(out, *held_card, ++sequence_number);
}

} // namespace

void renumber_deck(input_stream& in, output_stream& out, bool overlay_mode) noexcept
{
    if (overlay_mode)
        run_pass<true>(in, out);
    else
        run_pass<false>(in, out);
}
