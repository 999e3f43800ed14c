// SPDX-License-Identifier: MIT
// The discard patterns of the model and of the filter together. Apart from the other card
// helpers: the filter's column map and the model's share their names.
#include "card_image.hpp"
#include "deck_cards.hpp"

#include <algorithm>

const std::vector<std::string>& every_discard_pattern()
{
    static const std::vector<std::string> patterns = [] {
        std::vector<std::string> all(reference_deck::discard_patterns.begin(),
                                     reference_deck::discard_patterns.end());
        for (const std::string_view pattern : deck::discard_patterns)
            if (std::find(all.begin(), all.end(), pattern) == all.end())
                all.emplace_back(pattern);
        return all;
    }();
    return patterns;
}
