// Overlay entry card removal: the first entry card stays, a later one hands its branch up.
#include "overlay_entry.hpp"

std::int64_t overlay_entry_removal::entry_card_follows(output_stream& out, const card_image& held_card,
                                                       const card_image& next_card,
                                                       std::int64_t sequence_number) noexcept
{
    if (state_ == entry_state::entry_none) {
        state_ = entry_state::entry_seen;
        return sequence_number;
    }
    // The held card takes the branch whatever it is, an entry card included.
    write_card_with_branch(out, held_card, next_card, ++sequence_number);
    return sequence_number;
}

std::int64_t overlay_entry_removal::decide_entry_card(output_stream& out, const card_image& entry_card,
                                                      std::int64_t sequence_number) noexcept
{
    if (state_ == entry_state::entry_kept)
        return sequence_number;
    state_ = entry_state::entry_kept;
    write_card(out, entry_card, ++sequence_number);
    return sequence_number;
}
