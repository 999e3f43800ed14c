// Overlay entry card removal: the first entry card stays, a later one hands its branch up.
#include "overlay_entry.hpp"

bool overlay_entry_removal::entry_card_takes_branch() noexcept
{
    // The first entry card to arrive leaves the card before it its own branch.
    if (state_ != entry_state::entry_none)
        return true;
    state_ = entry_state::entry_seen;
    return false;
}

bool overlay_entry_removal::keep_entry_card() noexcept
{
    if (state_ == entry_state::entry_kept)
        return false;
    state_ = entry_state::entry_kept;
    return true;
}
