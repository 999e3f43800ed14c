// SPDX-License-Identifier: MIT
// The end-to-end tables: decks and argument lists with what the built deck must write for them.
#include "deck_tables.hpp"

#include "line_lengths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using reference_deck::overlay_entry_mark;
using reference_deck::usage_text;

// Zero-based offset of the entry mark, used below as the width to which card text is brought
// before the mark is appended. With the mark beginning in column 40, that text fills columns 1-39,
// so a change here moves the mark on every special overlay card.
constexpr std::size_t mark_at = reference_deck::entry_mark_columns.offset();

// Discard cards: each pattern alone where the rules treat it apart, and all of them together.
void add_discard_rows(std::vector<plain_row>& rows)
{
    // The list joins the model's patterns with those only the filter knows, so a pattern found on
    // one side alone still gets its rows.
    const std::vector<std::string>& patterns = every_discard_pattern();
    for (const std::string& pattern : patterns) {
        const std::string named = "discard pattern " + pattern;
        // Column 21 changed, or missing from a line of 20 columns.
        std::string other_column_21 = pattern;
        // The replacement must differ from the original whatever that is: a pattern ending in 0
        // gets 1, and one ending in anything else gets 0. The length stays the same, so column 21
        // is the sole difference.
        other_column_21.back() = pattern.back() == '0' ? '1' : '0';
        const std::string no_column_21 = pattern.substr(0, pattern.size() - 1);
        // The last argument of out is the expected card number. A dropped discard card leaves no
        // gap in it: C1, pattern, C2 gives 1 and 2. When the pattern ends the deck, C2 counts as
        // the last card and so keeps its caret, while C1 loses its own.
        rows.insert(
            rows.end(),
            {
                {named + " as the first card stays",
                 card(pattern + "^FIRST", "B001") + card("SECOND", "B002"),
                 out(pattern + " FIRST", "B001", 1) + out("SECOND", "B002", 2)},
                {named + " in a 21-character line is a discard card",
                 card("C1") + pattern + "\n" + card("C2"), out("C1", "", 1) + out("C2", "", 2)},
                {named + " as the last line leaves the card before it last, carets kept",
                 card("C1^", "B001") + card("C2^", "B002") + card(pattern, "D001"),
                 out("C1 ", "B001", 1) + out("C2^", "B002", 2)},
                {named + " starting in column 2 is an ordinary card",
                 card("C1") + card(" " + pattern, "B002"), out("C1", "", 1) + out(" " + pattern, "B002", 2)},
                {named + " differing in column 21 is an ordinary card",
                 card("C1") + card(other_column_21) + card(no_column_21),
                 out("C1", "", 1) + out(other_column_21, "", 2) + out(no_column_21, "", 3)},
            });
    }

    // These three rows grow in the loop below, one step for each pattern. This one begins with a
    // kept card because a pattern on the first card would stay.
    plain_row between = {"discard cards between cards use no number and are not written", card("C1^", "B001"),
                         out("C1 ", "B001", 1)};
    // C2 is the last card left once the discard cards are gone, hence its caret in the expected
    // output.
    plain_row at_end = {"several discard cards at the end", card("C1^", "B001") + card("C2^", "B002"),
                        out("C1 ", "B001", 1) + out("C2^", "B002", 2)};
    // With all else discarded, the first card is also the last one, so its caret stays.
    plain_row after_first = {"only discard cards after the first card", card("^C1"), out("^C1", "", 1)};
    std::string bare_lines;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        // C1 holds number 1 and the discard card before each new C card takes none, so pattern 0
        // leads to card 2, pattern 1 to card 3, and so on.
        const auto number = static_cast<long long>(i) + 2;
        between.input += card(patterns[i] + " DROP", label("D", number)) + card("C^", label("B", number));
        // Carets survive on the final kept card alone. With three patterns, cards 2 and 3 are
        // expected as "C " and card 4 as "C^".
        between.expected += out(i + 1 < patterns.size() ? "C " : "C^", label("B", number), number);
        at_end.input += card(patterns[i]);
        // The line end goes between patterns and not after the last, so the joined text finishes
        // in an unterminated line.
        bare_lines += (bare_lines.empty() ? "" : "\n") + patterns[i];
        after_first.input += card(patterns[i]);
    }
    // Added after the loop because the text has no final line end; a card appended behind it would
    // run into the last pattern. The deck thus ends with patterns as card images, then as bare
    // 21-character lines.
    at_end.input += bare_lines;
    rows.insert(rows.end(), {between, at_end, after_first});
}

} // namespace

// Builds the table in three parts: rows written out here, the discard rows, and the line-length
// decks, whose expected output the model computes.
std::vector<plain_row> plain_mode_table()
{
    // Carets in columns 1-41 and 76-80; column 41 and the tail must survive every blanking.
    constexpr std::size_t caret_zone = reference_deck::caret_columns.last;
    // The text takes 41 + 23 = 64 columns and so stays clear of the branch, which starts in column
    // 68.
    const std::string caret_text = std::string(caret_zone + 1, '^') + "  caret zone ends at 40";
    const std::string caret_blanked_text = std::string(caret_zone, ' ') + "^  caret zone ends at 40";
    // Some rows spell out the whole line to pin the layout without the helper: 10 characters and
    // 61 blanks fill columns 1-71, "0001" columns 72-75, five blanks columns 76-80. Strings
    // holding a NUL are given an explicit length, since a plain literal would end at the NUL.
    std::vector<plain_row> rows = {
        {"empty input writes nothing", "", ""},
        {"one card keeps its carets", card("^ONLY^CARD^", "B001", "TAIL1"),
         out("^ONLY^CARD^", "B001", 1, "TAIL1")},
        {"carets blanked in columns 1-40 on all but the last card",
         card(caret_text, "^^^^", "^^^^^") + card(caret_text, "B002", "^^^^^") +
             card(caret_text, "B003", "^^^^^"),
         out(caret_blanked_text, "^^^^", 1, "^^^^^") + out(caret_blanked_text, "B002", 2, "^^^^^") +
             out(caret_text, "B003", 3, "^^^^^")},

        // Line shapes.
        {"a 10-character line is padded with blanks", "SHORT LINE\n",
         "SHORT LINE" + std::string(61, ' ') + "0001" + std::string(5, ' ') + "\n"},
        {"an empty line is a blank card", "\n\n", out("", "", 1) + out("", "", 2)},
        {"an 80-character line loses columns 72-75 and keeps 76-80", std::string(67, 'a') + "BRCH9876TAIL5\n",
         std::string(67, 'a') + "BRCH0001TAIL5\n"},
        {"an 81-character line loses its 81st character",
         std::string(67, 'a') + "BRCH9876TAIL5Z\n" + card("NEXT"),
         out(std::string(67, 'a'), "BRCH", 1, "TAIL5") + out("NEXT", "", 2)},
        {"a 100-character line loses characters 81-100",
         std::string(67, 'b') + "BRCH9876TAIL5" + "<<20 characters^^^>>\n" + card("NEXT"),
         out(std::string(67, 'b'), "BRCH", 1, "TAIL5") + out("NEXT", "", 2)},
        {"a line end at column 82 ends the long line", std::string(67, 'c') + "BRCH9876TAIL5YZ\n" + "\n",
         out(std::string(67, 'c'), "BRCH", 1, "TAIL5") + out("", "", 2)},
        {"an unterminated last line is a card", card("C1^") + "LAST^",
         out("C1 ", "", 1) + out("LAST^", "", 2)},
        {"an unterminated 80-character line is a card", std::string(67, 'd') + "BRCH9876TAIL5",
         out(std::string(67, 'd'), "BRCH", 1, "TAIL5")},
        {"an unterminated 100-character line is one card",
         std::string(67, 'e') + "BRCH9876TAIL5" + std::string(20, 'x'),
         out(std::string(67, 'e'), "BRCH", 1, "TAIL5")},
        {"CR and NUL bytes are ordinary columns",
         std::string("CR\r\n", 4) + std::string("N\0L^\r", 5) + "\n" + std::string("\0", 1),
         out("CR\r", "", 1) + out(std::string("N\0L \r", 5), "", 2) + out(std::string("\0", 1), "", 3)},
        {"bytes outside ASCII are copied", "\xff\xfe^\x80\n\t^\n",
         out("\xff\xfe \x80", "", 1) + out("\t^", "", 2)},
    };
    add_discard_rows(rows);
    // Each probe length brings eight decks, most of them about a block long, so their output comes
    // from the model instead of being written out.
    for (const shaped_deck& deck : line_length_decks())
        rows.push_back({deck.name, deck.input, reference_deck::renumbered(deck.input, false)});

    return rows;
}

// The pattern and " discard" take 21 + 8 = 29 columns, which leaves the mark in column 40
// untouched. One card can therefore satisfy both rules at once.
deck_card overlay_cards::marked_discard(const std::string& pattern)
{
    return {fixed(pattern + " discard", mark_at) + std::string(overlay_entry_mark), "D001", "D/t  "};
}

// Replaces the mark's first character and keeps the rest in place. Column 40 is the last of the
// caret zone, so the caret is blanked wherever the card is not the last of its deck.
deck_card overlay_cards::caret_in_column_40()
{
    return {fixed(" K caret in column 40", mark_at) + "^" + std::string(overlay_entry_mark.substr(1)), "K001",
            "K/t  "};
}

// Drops the mark's last character and puts "1" in its place, so the length is unchanged. This is a
// near miss only while the mark itself does not end in "1".
deck_card overlay_cards::near_miss()
{
    return {fixed(" N near miss", mark_at) +
                std::string(overlay_entry_mark.substr(0, overlay_entry_mark.size() - 1)) + "1",
            "N001", "N/t  "};
}

std::vector<overlay_row> overlay_mode_table()
{
    const overlay_cards cards;
    // The names bind by position to the data members in declaration order. All have the same type,
    // so reordering the members would still compile and silently swap cards; adding or removing
    // one breaks the build. The names refer into cards, which must outlive them.
    const auto& [C0, C1, C2, C3, C4, C5, C6, E0, E1, E2, E3, K, N] = cards;
    // own expects a card with its own branch, takes one with the branch of the entry card named
    // second. In the long deck E1 stays as the first entry card; E2 is later dropped and its
    // branch goes to C4, the card before it. In a run the branches shift back by one: after a kept
    // E0, the cards C1, E1, E2, E3 leave C1, E1 and E2 with the branches of E1, E2 and E3.
    std::vector<overlay_row> rows = {
        {"long mixed deck",
         {C1, C2, E1, C3, C4, E2, C5, E3, C6},
         {own(C1), own(C2), own(E1), own(C3), takes(C4, E2), takes(C5, E3), own(C6)}},
        {"first entry card followed by an ordinary card stays", {C1, E1, C2}, {own(C1), own(E1), own(C2)}},
        {"a run of entry cards with none kept before",
         {C1, E1, E2, E3, C2},
         {own(C1), takes(E1, E2), takes(E2, E3), own(E3), own(C2)}},
        {"a run of entry cards after a kept one",
         {C0, E0, C1, E1, E2, E3, C2},
         {own(C0), own(E0), takes(C1, E1), takes(E1, E2), takes(E2, E3), own(C2)}},
        {"the first two entry cards in a row", {C1, E1, E2, C2}, {own(C1), takes(E1, E2), own(E2), own(C2)}},
        {"deck ending with a later entry card", {C1, E1, C2, E2}, {own(C1), own(E1), takes(C2, E2), own(E2)}},
        {"deck starting with an entry card", {E0, C1, E1, C2}, {own(E0), takes(C1, E1), own(C2)}},
        {"deck starting with two entry cards", {E0, E1, C2}, {own(E0), own(C2)}},
        {"deck starting with three entry cards", {E0, E1, E2, C1}, {own(E0), takes(E1, E2), own(C1)}},
        {"a lone entry card", {E0}, {own(E0)}},
        {"a caret in column 40 makes no entry card",
         {E0, C1, K, C2, K},
         {own(E0), own(C1), own(caret_blanked(K)), own(C2), own(K)}},
        {"a mark differing in column 67 makes no entry card",
         {E0, C1, N, C2},
         {own(E0), own(C1), own(N), own(C2)}},
    };
    // The first row expects the same cards as C1, E1, E2, C2 without the discard card, so E1 still
    // takes E2's branch. In the second, C1 and C2 keep their branches although a marked card
    // follows each, and the mark does not save the D at the end.
    for (const std::string& pattern : every_discard_pattern()) {
        const deck_card D = overlay_cards::marked_discard(pattern);
        rows.insert(rows.end(),
                    {
                        {"a discard card of " + pattern + " between two entry cards does not separate them",
                         {C1, E1, D, E2, C2},
                         {own(C1), takes(E1, E2), own(E2), own(C2)}},
                        {"a discard card of " + pattern + " with the mark is never an entry card",
                         {E0, C1, D, C2, D},
                         {own(E0), own(C1), own(C2)}},
                    });
    }
    return rows;
}

// LC_ALL overrides the other locale variables, and the last argument replaces a value already set.
// The change lasts for the whole test process and reaches programs started afterwards, so call
// this before starting one.
void use_utf8_arguments()
{
    if (windows_programs)
        ::setenv("LC_ALL", "C.UTF-8", 1);
}

// Every row runs on one deck, E0, E1, C2. Plain mode writes all three cards; overlay mode drops
// E1, and E0 keeps its own branch as the first card.
command_line_table command_line_rows()
{
    const deck_card E0 = entry("E0", "X000");
    const deck_card E1 = entry("E1", "X001");
    const deck_card C2 = ordinary("C2", "B002");
    const std::string mode_deck = deck_of({E0, E1, C2});
    const std::string plain_output = output_of({own(E0), own(E1), own(C2)});
    const std::string overlay_output = output_of({own(E0), own(C2)});
    // If both outputs were equal, a row could pass in the wrong mode. The failure is recorded
    // without stopping, so the table is still returned.
    if (plain_output == overlay_output)
        ADD_FAILURE() << "the command line deck does not tell the modes apart";

    // The argument is judged by its first 80 characters. 78 blanks leave room for exactly "-s";
    // with 79 the "s" falls outside and a lone hyphen remains.
    const std::string blanks_78(78, ' ');
    // The cut to 80 keeps 10 blanks, "/opt/" and 65 of the 70 x's. Trimming first would leave
    // exactly 80 characters, the complete path, so the row shows which step comes first.
    const std::string long_argv0 = std::string(10, ' ') + "/opt/" + std::string(70, 'x') + "/deck";
    // The last field is what must remain unread on standard input: nothing when the deck is
    // processed, the whole deck when usage is printed. std::nullopt stands for a list without even
    // a program name, unlike args{"deck"}.
    const std::vector<command_line_row> rows = {
        {"no argument", args{"deck"}, plain_output, ""},
        {"empty argument list", std::nullopt, plain_output, ""},
        {"empty argument", args{"deck", ""}, plain_output, ""},
        {"blank argument", args{"deck", "   "}, plain_output, ""},
        {"80 blanks and more", args{"deck", std::string(90, ' ')}, plain_output, ""},
        {"-s", args{"deck", "-s"}, overlay_output, ""},
        {"'  -s'", args{"deck", "  -s"}, overlay_output, ""},
        {"'-s  '", args{"deck", "-s  "}, overlay_output, ""},
        {"78 blanks then -s fits the field", args{"deck", blanks_78 + "-s"}, overlay_output, ""},
        {"-s and 78 blanks, then anything", args{"deck", "-s" + blanks_78 + "junk"}, overlay_output, ""},
        {"second argument ignored after -s", args{"deck", "-s", "extra"}, overlay_output, ""},
        {"second argument ignored after ''", args{"deck", "", "extra"}, plain_output, ""},
        {"second argument -x ignored", args{"deck", "", "-x"}, plain_output, ""},

        {"-x", args{"deck", "-x"}, usage_text("deck"), mode_deck},
        {"-S", args{"deck", "-S"}, usage_text("deck"), mode_deck},
        {"-s2", args{"deck", "-s2"}, usage_text("deck"), mode_deck},
        {"--s", args{"deck", "--s"}, usage_text("deck"), mode_deck},
        {"s", args{"deck", "s"}, usage_text("deck"), mode_deck},
        {"'-s x'", args{"deck", "-s x"}, usage_text("deck"), mode_deck},
        {"'- s'", args{"deck", "- s"}, usage_text("deck"), mode_deck},
        {"tab before -s", args{"deck", "\t-s"}, usage_text("deck"), mode_deck},
        {"-s and a line end", args{"deck", "-s\n"}, usage_text("deck"), mode_deck},
        {"-s, 77 blanks and a character in column 80", args{"deck", "-s" + std::string(77, ' ') + "x"},
         usage_text("deck"), mode_deck},
        {"79 blanks then -s leaves only the hyphen", args{"deck", std::string(79, ' ') + "-s"},
         usage_text("deck"), mode_deck},
        // Windows' best-fit mapping to its ANSI code page makes ASCII look-alikes of these.
        {"fullwidth hyphen and s", args{"deck", "－ｓ"}, usage_text("deck"), mode_deck},
        {"fullwidth hyphen, then s", args{"deck", "－s"}, usage_text("deck"), mode_deck},
        {"ideographic space before -s", args{"deck", "\u3000-s"}, usage_text("deck"), mode_deck},

        {"program name as invoked", args{"/usr/local/bin/deck", "-x"}, usage_text("/usr/local/bin/deck"),
         mode_deck},
        {"program name trimmed", args{"  my deck  ", "-x"}, usage_text("my deck"), mode_deck},
        {"empty program name", args{"", "-x"}, usage_text(""), mode_deck},
        {"blank program name", args{"    ", "-x"}, usage_text(""), mode_deck},
        {"program name cut to 80 before trimming", args{long_argv0, "-x"},
         usage_text("/opt/" + std::string(65, 'x')), mode_deck},
        {"program name whose column 80 is blank", args{std::string(78, 'p') + "  q", "-x"},
         usage_text(std::string(78, 'p')), mode_deck},
        {"program name outside ASCII, in UTF-8", args{"déck-デッキ", "-x"}, usage_text("déck-デッキ"),
         mode_deck},
    };
    return {mode_deck, rows};
}
