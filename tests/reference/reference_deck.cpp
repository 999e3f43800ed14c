// SPDX-License-Identifier: MIT
// The rules of the filter written out plainly, for the tests and the fuzzer to compare against.
#include "reference_deck.hpp"

#include <algorithm>

namespace reference_deck {

namespace {

std::string_view columns_of(std::string_view card, columns range)
{
    return card.substr(range.offset(), range.width());
}

enum class entry_state { entry_none, entry_seen, entry_kept };

// The two decisions of -s and the state that ties them, as the rules state them.
class overlay_decisions {
  public:
    // Does the next card, an entry card, hand its branch to the held card?
    bool new_card_decision(std::string_view next_card)
    {
        if (!is_overlay_entry_card(next_card))
            return false;
        if (state_ == entry_state::entry_none) {
            state_ = entry_state::entry_seen;
            return false;
        }
        return true;
    }

    // Is the held card written as itself?
    bool held_card_decision(std::string_view held_card)
    {
        if (!is_overlay_entry_card(held_card))
            return true;
        if (state_ != entry_state::entry_kept) {
            state_ = entry_state::entry_kept;
            return true;
        }
        return false;
    }

  private:
    entry_state state_ = entry_state::entry_none;
};

// Writes cards as the rules give a written card: columns 1-67 of the card, the branch
// (columns 68-71) of branch_card, the new number, columns 76-80 of the card, a line end.
class writer {
  public:
    void write(std::string_view card, std::string_view branch_card)
    {
        ++sequence_number_;
        output_ += card.substr(0, branch_columns.offset());
        output_ += columns_of(branch_card, branch_columns);
        output_ += number_field(sequence_number_);
        output_ += columns_of(card, tail_columns);
        output_ += '\n';
    }
    std::string take() { return std::move(output_); }

  private:
    std::uint64_t sequence_number_ = 0;
    std::string output_;
};

} // namespace

std::string number_field(std::uint64_t number)
{
    if (number > largest_number)
        return std::string(number_overflow);
    std::string digits = std::to_string(number);
    return std::string(number_columns.width() - digits.size(), '0') + digits;
}

std::string usage_text(std::string_view program_name)
{
    return "Usage: " + std::string(program_name) +
           " [-s] <in >out\n"
           "  the -s option removes the overlay entry cards, moving\n"
           "  the branch in columns 68-71 to the previous card\n";
}

std::vector<std::string> cards_of(std::string_view input)
{
    std::vector<std::string> cards;
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        std::string card(input.substr(0, std::min(end, card_columns)));
        card.resize(card_columns, ' ');
        cards.push_back(card);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    }
    return cards;
}

bool is_discard_card(std::string_view card)
{
    return std::find(discard_patterns.begin(), discard_patterns.end(), columns_of(card, discard_columns)) !=
           discard_patterns.end();
}

bool is_overlay_entry_card(std::string_view card)
{
    return columns_of(card, entry_mark_columns) == overlay_entry_mark;
}

std::string renumbered(std::string_view input, bool overlay_mode)
{
    const std::vector<std::string> cards = cards_of(input);
    writer out;
    overlay_decisions overlay;
    if (cards.empty())
        return out.take();

    // The first card is never tested for the discard patterns.
    std::string held_card = cards.front();
    for (std::size_t i = 1; i < cards.size(); ++i) {
        const std::string& next_card = cards[i];
        if (is_discard_card(next_card))
            continue;
        std::replace(held_card.begin() + static_cast<std::ptrdiff_t>(caret_columns.offset()),
                     held_card.begin() + static_cast<std::ptrdiff_t>(caret_columns.last), caret, ' ');
        if (!overlay_mode)
            out.write(held_card, held_card);
        else if (overlay.new_card_decision(next_card))
            out.write(held_card, next_card);
        else if (overlay.held_card_decision(held_card))
            out.write(held_card, held_card);
        held_card = next_card;
    }
    // The card held at the end of input is written as it was read.
    out.write(held_card, held_card);
    return out.take();
}

} // namespace reference_deck
