// Fuzz target: the whole pass over arbitrary bytes in both modes, checked against what holds for any deck.
#include "card_image.hpp"
#include "renumber_pass.hpp"
#include "stream.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::array<std::string_view, 2> discard_patterns{
    ",015022)024056,029036",
    ",068072)063067/061039",
};
constexpr column_range discard_columns{1, 21};
constexpr column_range caret_columns{1, 40};
constexpr column_range entry_mark_columns{40, 67};
constexpr std::string_view overlay_entry_mark = "N000000,040040,040040,040040";
// Pieces of 1 to 256 bytes put line ends on every side of a refill.
constexpr std::size_t largest_piece_size = 256;
// A second input byte from here up puts a long first line before the input, so that
// a block boundary falls inside the input at a point its first and third bytes pick.
constexpr unsigned char block_marker = 0xf0;

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "deck_fuzz: broken invariant: %s\n", what);
    __builtin_trap();
}

void check(bool holds, const char* what)
{
    if (!holds)
        broken(what);
}

// The number field for number, spelled out digit by digit.
std::string number_field(std::int64_t number)
{
    if (number > largest_card_number)
        return std::string(number_overflow_field);
    std::string digits(number_columns.width(), '0');
    for (auto digit = digits.rbegin(); number != 0; ++digit, number /= 10)
        *digit = static_cast<char>('0' + number % 10);
    return digits;
}

// The input split as read_card must see it: a last line without a line end is a line too.
std::vector<card_image> cards_of(std::string_view deck)
{
    std::vector<card_image> cards;
    while (!deck.empty()) {
        const std::size_t end = deck.find('\n');
        const std::string_view line = deck.substr(0, end);
        card_image card;
        card.fill(' ');
        std::copy_n(line.begin(), std::min(line.size(), card_width), card.begin());
        cards.push_back(card);
        deck.remove_prefix(end == std::string_view::npos ? deck.size() : end + 1);
    }
    return cards;
}

bool is_discard_card(const card_image& card)
{
    const std::string_view columns = field(card, discard_columns);
    return columns == discard_patterns[0] || columns == discard_patterns[1];
}

bool is_entry_card(const card_image& card)
{
    return field(card, entry_mark_columns) == overlay_entry_mark;
}

// The deck as the rules give it, written plainly with none of the pass's shortcuts,
// so that a fast path that drifts from them shows up here.
std::string model_output(const std::vector<card_image>& cards, bool overlay_mode)
{
    std::string out;
    out.reserve(cards.size() * card_line_length);
    std::int64_t number = 0;
    const auto put = [&](const card_image& card, const card_image& branch_card) {
        out.append(card.data(), branch_columns.offset());
        out.append(field(branch_card, branch_columns));
        out.append(number_field(++number));
        out.append(card.data() + number_columns.last, card_width - number_columns.last);
        out += '\n';
    };
    if (cards.empty())
        return out;
    enum { entry_none, entry_seen, entry_kept } state = entry_none;
    card_image held = cards.front();
    for (std::size_t i = 1; i < cards.size(); ++i) {
        const card_image& next = cards[i];
        if (is_discard_card(next))
            continue;
        std::replace(held.begin(), held.begin() + caret_columns.width(), '^', ' ');
        if (!overlay_mode) {
            put(held, held);
        } else if (is_entry_card(next) && state != entry_none) {
            put(held, next);
        } else {
            if (is_entry_card(next))
                state = entry_seen;
            if (!is_entry_card(held)) {
                put(held, held);
            } else if (state != entry_kept) {
                state = entry_kept;
                put(held, held);
            }
        }
        held = next;
    }
    put(held, held);
    return out;
}

// Runs the pass exactly as deck does, with memory in place of the descriptors.
std::string run_pass(std::string_view deck, std::size_t piece_size, bool overlay_mode)
{
    // Each stream holds a whole block; keeping them static spares an allocation per run.
    static std::optional<input_stream> in;
    static std::optional<output_stream> out;
    std::string sink;
    in.emplace(deck, piece_size);
    out.emplace(sink);
    renumber_deck(*in, *out, overlay_mode);
    check(in->error() == 0, "reading memory failed");
    check(out->flush(), "writing memory failed");
    return sink;
}

void check_numbered_lines(std::string_view output)
{
    check(output.size() % card_line_length == 0, "output is not whole 81-byte lines");
    std::int64_t number = 0;
    for (std::size_t at = 0; at < output.size(); at += card_line_length) {
        const std::string_view line = output.substr(at, card_line_length);
        check(line.find('\n') == card_width, "an output line is not 80 columns and a line end");
        check(line.substr(number_columns.offset(), number_columns.width()) == number_field(++number),
              "columns 72-75 do not count 0001, 0002, ...");
    }
}

void check_deck(std::string_view deck, std::size_t piece_size)
{
    const std::vector<card_image> cards = cards_of(deck);
    const auto discards = static_cast<std::size_t>(
        std::count_if(cards.begin() + std::min<std::size_t>(cards.size(), 1), cards.end(), is_discard_card));
    const bool has_entry_card = std::any_of(cards.begin(), cards.end(), is_entry_card);

    const std::string plain = run_pass(deck, piece_size, false);
    const std::string overlay = run_pass(deck, piece_size, true);
    for (const std::string* output : {&plain, &overlay}) {
        check_numbered_lines(*output);
        check(output->size() / card_line_length <= cards.size(), "more cards out than lines in");
    }
    check(plain.size() / card_line_length == cards.size() - discards,
          "plain mode did not keep every line but the later discard cards");
    if (!has_entry_card)
        check(overlay == plain, "overlay mode changed a deck without entry cards");

    // Whole-input pieces are the reference for how the input is cut up.
    if (piece_size < deck.size()) {
        check(run_pass(deck, deck.size(), false) == plain, "plain output depends on the piece size");
        check(run_pass(deck, deck.size(), true) == overlay, "overlay output depends on the piece size");
    }

    check(plain == model_output(cards, false), "plain output differs from the rules");
    check(overlay == model_output(cards, true), "overlay output differs from the rules");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The input is the deck itself, so that plain decks serve as seeds unchanged;
    // its first bytes double as the knobs.
    if (size < 3 || data[1] < block_marker) {
        check_deck(input, size == 0 ? 1 : 1 + data[0] % largest_piece_size);
        return 0;
    }
    // Read in whole blocks: small pieces would only slow it down, and short inputs try those.
    const std::size_t boundary = (data[0] | std::size_t{data[2]} << 8) % (size + 1);
    std::string deck(stream_block_size - 1 - std::min(boundary, stream_block_size - 1), ' ');
    deck += '\n';
    deck += input;
    check_deck(deck, deck.size());
    return 0;
}
