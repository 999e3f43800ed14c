// Overlay entry card removal: the first entry card stays, a later one hands its branch up.
#include "overlay_entry.hpp"

#include <string_view>

namespace {

constexpr column_range entry_mark_columns{40, 67};
constexpr std::string_view overlay_entry_mark = "N000000,040040,040040,040040";
static_assert(overlay_entry_mark.size() == entry_mark_columns.width());

bool is_overlay_entry_card(const card_image& card) noexcept
{
    // Most cards differ in column 40 already.
    return card[entry_mark_columns.offset()] == overlay_entry_mark.front() &&
           field(card, entry_mark_columns) == overlay_entry_mark;
}

} // namespace

new_card_result overlay_entry_removal::new_card_decision(output_stream& out, const card_image& held_card,
                                                         const card_image& next_card,
                                                         std::int64_t& sequence_number) noexcept
{
    if (!is_overlay_entry_card(next_card))
        return new_card_result::go_on;
    if (state_ == entry_state::entry_none) {
        state_ = entry_state::entry_seen;
        return new_card_result::go_on;
    }
    // The held card takes the branch whatever it is, an entry card included.
    write_card_with_branch(out, held_card, next_card, ++sequence_number);
    return new_card_result::merged;
}

void overlay_entry_removal::held_card_decision(output_stream& out, const card_image& held_card,
                                               std::int64_t& sequence_number) noexcept
{
    if (is_overlay_entry_card(held_card)) {
        if (state_ == entry_state::entry_kept)
            return;
        state_ = entry_state::entry_kept;
    }
    write_card(out, held_card, ++sequence_number);
}
