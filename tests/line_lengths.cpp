// SPDX-License-Identifier: MIT
// Decks that put one line of a chosen length where the reader meets it in a special place.
#include "line_lengths.hpp"

#include "deck_cards.hpp"
#include "output.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>

std::string probe_line(std::size_t length)
{
    constexpr std::string_view column_bytes =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string line;
    for (std::size_t column = 1; column <= length; ++column) {
        if (column <= reference_deck::caret_columns.last && column % 9 == 0)
            line += reference_deck::caret;
        else if (column == reference_deck::card_columns + 1)
            line += '\r';
        else
            line += column_bytes[column % column_bytes.size()];
    }
    return line;
}

namespace {

// Where the cards right before the probe begin: the deck up to here is an entry card and
// long lines, which keep it to a few cards (and the reference quick) but all in one block.
constexpr std::size_t probe_cards_from = deck::stream_block_size - 4096;

const std::string& long_lines_before_probe()
{
    static const std::string lines = [] {
        std::string deck = entry("E0", "X000").line();
        while (deck.size() < probe_cards_from) {
            const std::size_t length = std::min<std::size_t>(probe_cards_from - deck.size(), 4000);
            deck += "^long^" + std::string(length - 7, 'l') + "\n";
        }
        return deck;
    }();
    return lines;
}

} // namespace

std::string deck_with_probe_at(std::size_t start, std::size_t length, bool terminated)
{
    std::string deck = long_lines_before_probe();
    if (start <= deck.size()) {
        ADD_FAILURE() << "no room for the probe at offset " << start;
        return deck;
    }
    for (int i = 1; start - deck.size() > reference_deck::output_line_length; ++i)
        deck += card(label("^F", i) + "^", label("F", i), label("T", i));
    // 1 to 81 bytes left: a line of 0 to 80 columns ends right before the probe.
    deck += std::string(start - deck.size() - 1, 'j') + "\n";
    deck += probe_line(length);
    if (terminated) {
        deck += '\n';
        deck += entry("E1", "X001").line();
        deck += card("^C2^", "B002", "TAIL2");
    }
    return deck;
}

std::vector<shaped_deck> line_length_decks()
{
    struct edge {
        const char* name;
        // Where the probe's line end falls, from the first byte of the second block.
        std::ptrdiff_t line_end_from_block_end;
    };
    constexpr edge edges[] = {
        {"line end two bytes before the end of the first block", -2},
        {"line end the last byte of the first block", -1},
        {"line end the first byte of the second block", 0},
        {"line end the second byte of the second block", 1},
    };
    const auto block = static_cast<std::ptrdiff_t>(deck::stream_block_size);

    std::vector<shaped_deck> decks;
    for (const std::size_t length : probe_line_lengths) {
        const std::string columns = label("a line of ", static_cast<long long>(length)) + " columns";
        const auto signed_length = static_cast<std::ptrdiff_t>(length);
        decks.push_back({columns + " first in the deck",
                         probe_line(length) + "\n" + entry("E1", "X001").line() + card("C2", "B002")});
        for (const edge& at : edges)
            decks.push_back({columns + ", " + at.name,
                             deck_with_probe_at(
                                 static_cast<std::size_t>(block + at.line_end_from_block_end - signed_length),
                                 length, true)});
        decks.push_back({columns + ", unterminated, after two cards",
                         entry("E0", "X000").line() + card("^C1^", "B001") + probe_line(length)});
        decks.push_back({columns + ", unterminated, ending with the first block",
                         deck_with_probe_at(static_cast<std::size_t>(block - signed_length), length, false)});
        decks.push_back(
            {columns + ", unterminated, ending one byte into the second block",
             deck_with_probe_at(static_cast<std::size_t>(block + 1 - signed_length), length, false)});
    }
    return decks;
}
