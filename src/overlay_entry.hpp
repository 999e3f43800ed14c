// Overlay entry card removal: the decisions that -s adds to the pass.
#pragma once

#include "card_image.hpp"
#include "stream.hpp"

#include <cstdint>

enum class entry_state {
    entry_none, // no entry card has arrived as the next card or been written as itself
    entry_seen, // one has arrived as the next card; the first decided as held is kept
    entry_kept, // one has been written as itself; later held ones are removed
};

enum class new_card_result { merged, go_on };

// Holds the run's entry_state and decides, for each held card, whether it stays,
// goes, or takes the branch of the card after it.
class overlay_entry_removal {
  public:
    // Looks at next_card; on merged, held_card has been written with next_card's branch.
    new_card_result new_card_decision(output_stream& out, const card_image& held_card,
                                      const card_image& next_card, std::int64_t& sequence_number) noexcept;
    // Writes held_card, or removes it when it is an entry card after the kept one.
    void held_card_decision(output_stream& out, const card_image& held_card,
                            std::int64_t& sequence_number) noexcept;

  private:
    entry_state state_ = entry_state::entry_none;
};
