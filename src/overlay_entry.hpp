// Overlay entry card removal: the decisions that -s adds to the pass.
#pragma once

#include "card_image.hpp"
#include "stream.hpp"

#include <cstdint>
#include <string_view>

inline constexpr column_range entry_mark_columns{40, 67};
inline constexpr std::string_view overlay_entry_mark = "N000000,040040,040040,040040";
static_assert(overlay_entry_mark.size() == entry_mark_columns.width());

inline bool is_overlay_entry_card(const card_image& card) noexcept
{
    // Most cards differ in column 40 already.
    return card[entry_mark_columns.offset()] == overlay_entry_mark.front() &&
           field(card, entry_mark_columns) == overlay_entry_mark;
}

enum class entry_state {
    entry_none, // no entry card has arrived as the next card or been written as itself
    entry_seen, // one has arrived as the next card; the first decided as held is kept
    entry_kept, // one has been written as itself; later held ones are removed
};

enum class new_card_result { merged, go_on };

// Holds the run's entry_state and decides, for each held card, whether it stays,
// goes, or takes the branch of the card after it. The cards are written inline; only the
// state steps for an entry card are out of line.
class overlay_entry_removal {
  public:
    // Looks at next_card; on merged, held_card has been written with next_card's branch.
    new_card_result new_card_decision(output_stream& out, const card_image& held_card,
                                      const card_image& next_card, std::int64_t& sequence_number) noexcept
    {
        if (!is_overlay_entry_card(next_card) || !entry_card_takes_branch())
            return new_card_result::go_on;
        // The held card takes the branch whatever it is, an entry card included.
        write_card_with_branch(out, held_card, next_card, ++sequence_number);
        return new_card_result::merged;
    }

    // Writes held_card, or removes it when it is an entry card after the kept one.
    void held_card_decision(output_stream& out, const card_image& held_card,
                            std::int64_t& sequence_number) noexcept
    {
        if (is_overlay_entry_card(held_card) && !keep_entry_card())
            return;
        write_card(out, held_card, ++sequence_number);
    }

  private:
    // An entry card has arrived as the next card: true when it hands its branch up.
    bool entry_card_takes_branch() noexcept;
    // An entry card is decided as the held card: true when it is kept as itself.
    bool keep_entry_card() noexcept;

    entry_state state_ = entry_state::entry_none;
};
