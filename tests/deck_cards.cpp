// SPDX-License-Identifier: MIT
// Test helpers: building input cards and expected output lines, and comparing bytes.
#include "deck_cards.hpp"

#include <algorithm>
#include <cstdio>

// Builds the input decks and the output expected for them from short texts padded to fixed
// columns, and explains the first difference when the two disagree. Input cards and expected lines
// share one layout and differ in the number field: a card carries old_number, an output line its
// own count. Single lines are joined into whole decks, either from lists the test gives or from a
// repeatable mix of regular and odd lines.
std::string fixed(std::string_view text, std::size_t width)
{
    if (text.size() > width)
        ADD_FAILURE() << "test text \"" << escaped(text) << "\" is wider than " << width << " columns";
    // ADD_FAILURE lets the function go on, so text that is too wide is cut and later columns keep
    // their places: "ABC" in 2 columns gives "AB" and a failure, "A" in 3 gives "A" and two
    // blanks.
    std::string field(text.substr(0, width));
    field.resize(width, ' ');
    return field;
}

std::string label(std::string_view prefix, long long number)
{
    std::string text(prefix);
    text += std::to_string(number);
    return text;
}

using namespace reference_deck;

namespace {

constexpr std::size_t text_width = branch_columns.offset();
// card() puts old_number in unpadded, so another width would shift the tail.
static_assert(old_number.size() == number_columns.width());

} // namespace

std::string card(std::string_view text, std::string_view branch, std::string_view tail)
{
    return fixed(text, text_width) + fixed(branch, branch_columns.width()) + std::string(old_number) +
           fixed(tail, tail_columns.width()) + "\n";
}

// The number must not be negative, since the cast would turn it into a huge unsigned value.
std::string out(std::string_view text, std::string_view branch, long long number, std::string_view tail)
{
    return fixed(text, text_width) + fixed(branch, branch_columns.width()) +
           number_field(static_cast<std::uint64_t>(number)) + fixed(tail, tail_columns.width()) + "\n";
}

// The text fills the entry mark's columns with words naming the card, so a mix-up of those columns
// between cards shows in the comparison.
deck_card ordinary(std::string_view name, std::string_view branch)
{
    const std::string name_text(name);
    return {fixed(" " + name_text + " ordinary card", entry_mark_columns.offset()) +
                fixed("|" + name_text + " own columns 40-67", entry_mark_columns.width()),
            std::string(branch), fixed(name_text + "/t", tail_columns.width())};
}

deck_card entry(std::string_view name, std::string_view branch)
{
    const std::string name_text(name);
    return {fixed(" " + name_text + " overlay entry card", entry_mark_columns.offset()) +
                std::string(overlay_entry_mark),
            std::string(branch), fixed(name_text + "/t", tail_columns.width())};
}

// Works on its own copy, so the caller's card keeps its carets. The text must reach at least
// caret_columns.last characters; carets after that, and those in the branch and tail, stay.
deck_card caret_blanked(deck_card card)
{
    std::replace(card.text.begin(), card.text.begin() + caret_columns.last, caret, ' ');
    return card;
}

std::string deck_of(const std::vector<deck_card>& cards)
{
    std::string deck;
    for (const deck_card& card : cards)
        deck += card.line();
    return deck;
}

std::string output_of(const std::vector<written>& cards)
{
    std::string output;
    long long number = 0;
    // The branch comes from the written entry, not from its card, so a test can expect another
    // branch than the card had. Numbers start at 1.
    for (const written& line : cards)
        output += out(line.card.text, line.branch, ++number, line.card.tail);
    return output;
}

// The kind is i % 8 and the round i / 8, so the same i always gives the same line: i = 12 is kind
// 4 in round 1, the second discard pattern followed by " drop^".
std::string mixed_line(int i)
{
    constexpr int kinds = 8;
    const int round = i / kinds;
    switch (i % kinds) {
    case 0:
        return card(label("^card ", i) + "^", label("B", i % 1000), label("T^", i % 1000));
    case 1:
        // The length before the caret runs from 0 to 129: i = 1 gives three letters b, i = 9 gives
        // 27 letters j.
        return std::string(static_cast<std::size_t>(i * 3 % 130), static_cast<char>('a' + i % 26)) + "^\n";
    case 2:
        return std::string(card_columns, 'f') + "\n";
    case 3:
        return std::string(card_columns + 1 + static_cast<std::size_t>(i % 300), 'l') + "^\n";
    case 4: {
        const std::vector<std::string>& patterns = every_discard_pattern();
        return patterns[static_cast<std::size_t>(round) % patterns.size()] +
               (round % 3 == 0 ? "\n" : " drop^\n");
    }
    case 5:
        return entry(label("E", i % 100), label("X", i % 1000)).line();
    case 6:
        // Every other round, a second entry card right after the first.
        if (round % 2 == 0)
            return entry(label("F", i % 100), label("Y", i % 1000)).line();
        return card(label("^", i) + "^", "", label("^", i % 1000));
    default:
        // The explicit length 4 keeps the zero byte, where a plain literal would end.
        return round % 3 == 0 ? "\n" : std::string("\r\0\r\n", 4);
    }
}

std::string mixed_deck()
{
    std::string deck;
    // The size is checked before each append, so the deck ends its loop with the first line that
    // brings it to 7000 bytes or more; the closing "last^" has no line end.
    for (int i = 0; deck.size() < 7000; ++i)
        deck += mixed_line(i);
    return deck + "last^";
}

std::string escaped(std::string_view bytes)
{
    std::string text;
    for (const char byte : bytes) {
        // Where char is signed, byte 0x80 would otherwise be widened to a negative int and print
        // as ffffff80.
        const auto code = static_cast<unsigned char>(byte);
        if (byte == '\n')
            text += "\\n";
        else if (byte == '\r')
            text += "\\r";
        else if (byte == '\\' || byte == '"')
            text += {'\\', byte};
        else if (code < 0x20 || code >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", code);
            text += hex;
        } else
            text += byte;
    }
    return text;
}

namespace {

// The most bytes of a line shown on each side of the first difference: a longer line (the
// output of a fault that loops, say) is cut, so that a failure's message stays small.
constexpr std::size_t shown_around = 100;

// The line of text that holds offset, line end included, escaped and quoted; cut to
// shown_around bytes on each side of offset, with "..." outside the quotes where it is cut.
std::string shown_line(std::string_view text, std::size_t offset)
{
    if (offset >= text.size())
        return "(end of output)";
    // On the first line rfind finds nothing and npos + 1 wraps to 0, the right start. Offset 0 is
    // handled apart because offset - 1 would wrap and search from the end.
    const std::size_t line_start = offset == 0 ? 0 : text.rfind('\n', offset - 1) + 1;
    // For a last line without a line end, find gives npos and the minimum brings the end back to
    // text.size().
    const std::size_t line_end = std::min(text.find('\n', offset), text.size() - 1) + 1;
    // Subtracting at most offset itself keeps the start from wrapping below 0: offset 30 gives 0,
    // not a huge number.
    const std::size_t start = std::max(line_start, offset - std::min(offset, shown_around));
    const std::size_t end = std::min(line_end, offset + shown_around);
    return (start > line_start ? "...\"" : "\"") + escaped(text.substr(start, end - start)) +
           (end < line_end ? "\"..." : "\"");
}

} // namespace

::testing::AssertionResult same_bytes(std::string_view actual, std::string_view expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    // With both ends given, the search stops at the shorter text: "ab" against "abc" differs at
    // offset 2, which shown_line reports as the end of output for the actual side.
    const auto [differs, ignored] =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    static_cast<void>(ignored);
    const auto offset = static_cast<std::size_t>(differs - actual.begin());
    const auto line = std::count(actual.begin(), differs, '\n') + 1;
    const std::size_t line_start = offset == 0 ? 0 : actual.rfind('\n', offset - 1) + 1;
    auto result = ::testing::AssertionFailure();
    // Bytes and lines counted from 1, as an editor counts them.
    result << "output differs at byte " << offset - line_start + 1 << " of line " << line << " (byte "
           << offset + 1 << " of the output; got " << actual.size() << " bytes, expected " << expected.size()
           << ")\n"
           << "  expected: " << shown_line(expected, offset) << "\n"
           << "  actual:   " << shown_line(actual, offset);
    if (actual.size() + expected.size() <= 4096)
        result << "\nwhole expected: \"" << escaped(expected) << "\"\nwhole actual:   \"" << escaped(actual)
               << "\"";
    return result;
}
