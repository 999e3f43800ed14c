// SPDX-License-Identifier: MIT
// Tables for the argument field, the mode choice, the usage text, the number field and
// the -s decision.
#include "card_image.hpp"
#include "command_line.hpp"
#include "input.hpp"
#include "overlay_entry.hpp"
#include "pass_in_memory.hpp"
#include "reference_deck.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace deck;

// The order of the two steps shows in the row of 79 blanks and "-s": the cut at 80 keeps the
// blanks and the "-", and trimming then leaves "-". Trimming first would have given "-s". Only
// spaces are trimmed, at both ends; tabs and inner blanks stay.
TEST(ArgumentField, CutToEightyThenTrimmed)
{
    struct row {
        const char* name;
        std::string argument;
        std::string expected;
    };
    const std::vector<row> rows = {
        {"empty", "", ""},
        {"blanks only", "     ", ""},
        {"leading and trailing blanks", "  -s  ", "-s"},
        {"inner blanks kept", " a  b ", "a  b"},
        {"tab is no blank", "\t-s\t", "\t-s\t"},
        {"exactly 80 characters", std::string(80, 'x'), std::string(80, 'x')},
        {"cut at 80 before trimming", std::string(79, ' ') + "-s", "-"},
        {"text past column 80 ignored", "-s" + std::string(78, ' ') + "junk", "-s"},
        {"blank column 80 trimmed", std::string(79, 'y') + " z", std::string(79, 'y')},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(argument_field(r.argument.c_str()), r.expected);
    }
    // Checked apart from the table because a std::string cannot be built from a null pointer. A
    // missing argument reads as an empty field.
    EXPECT_EQ(argument_field(nullptr), "");
}

// The mode follows from argument 1 after the same cut and trim as in the argument field: empty
// gives plain, exactly "-s" gives overlay, and anything else gives usage. Case and inner blanks
// count, so "-S" and "- s" are usage.
TEST(ParseCommandLine, ArgumentOneAlonePicksTheMode)
{
    struct row {
        const char* name;
        std::vector<const char*> argv;
        run_mode expected;
    };
    // "-s" and 78 blanks fill columns 1 to 80, so the "x" in column 81 is cut off and the mode is
    // overlay. This string and the next must outlive the rows, which hold only pointers into them.
    const std::string padded_option = "-s" + std::string(78, ' ') + "x";
    // The "-" lands in column 80 and the "s" in column 81, so "-" is left, which is no option.
    const std::string late_option = std::string(79, ' ') + "-s";
    const std::vector<row> rows = {
        {"no arguments at all", {}, run_mode::plain},
        {"argument 0 only", {"deck"}, run_mode::plain},
        {"empty argument", {"deck", ""}, run_mode::plain},
        {"blank argument", {"deck", "  "}, run_mode::plain},
        {"-s", {"deck", "-s"}, run_mode::overlay},
        {"blanks around -s", {"deck", "  -s  "}, run_mode::overlay},
        {"-s, 78 blanks and more", {"deck", padded_option.c_str()}, run_mode::overlay},
        {"79 blanks and -s", {"deck", late_option.c_str()}, run_mode::usage},
        {"-S", {"deck", "-S"}, run_mode::usage},
        {"-s2", {"deck", "-s2"}, run_mode::usage},
        {"- s", {"deck", "- s"}, run_mode::usage},
        {"later arguments ignored", {"deck", "", "-x"}, run_mode::plain},
        {"later arguments ignored after -s", {"deck", "-s", "-x"}, run_mode::overlay},
        {"argument 0 not looked at", {"-x", "-s"}, run_mode::overlay},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<const char*> argv = r.argv;
        // The null ends the list as argv[argc] does in main, and the count passed leaves it out.
        // With no arguments at all, the count is 0 and argv[0] is null.
        argv.push_back(nullptr);
        EXPECT_EQ(parse_command_line(static_cast<int>(r.argv.size()), argv.data()), r.expected);
    }
}

TEST(WriteUsage, NamesTheProgramByItsTrimmedArgumentZero)
{
    struct row {
        const char* name;
        const char* argument0;
        std::string program_name;
    };
    const std::vector<row> rows = {
        {"plain name", "deck", "deck"},
        {"path kept", "/usr/bin/deck", "/usr/bin/deck"},
        {"blanks trimmed", "  deck  ", "deck"},
        {"no argument 0", nullptr, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string text;
        auto out = std::make_unique<memory_output>(text);
        write_usage(*out, r.argument0);
        // The text is compared only once the output has been flushed into it.
        EXPECT_TRUE(out->flush());
        EXPECT_EQ(text, reference_deck::usage_text(r.program_name));
    }
}

TEST(CardNumber, FourDigitsThenAsterisksForGood)
{
    struct row {
        int count; // ascending: the rows count on from the one before
        const char* expected;
    };
    // The rows past 9999 include counts whose last four digits would look valid again, such as
    // 10001 as 0001 and 21000 as 1000, so a field that wrapped round would fail here.
    const std::vector<row> rows = {
        {0, "0000"},     {1, "0001"},     {9, "0009"},     {10, "0010"},    {42, "0042"},
        {99, "0099"},    {100, "0100"},   {1000, "1000"},  {9999, "9999"},  {10000, "****"},
        {10001, "****"}, {10010, "****"}, {20000, "****"}, {21000, "****"},
    };
    card_number number;
    int count = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.count);
        // One card_number is stepped through the whole table, from 9999 to 10000 by a single
        // increment. A row with a lower count than the one before would add nothing and compare a
        // stale field.
        for (; count < r.count; ++count)
            ++number;
        // The length is given explicitly, so the comparison does not depend on a terminating null
        // after the digits.
        EXPECT_EQ(std::string(number.field(), number_digits), r.expected);
    }
}

// Three states and two yes-or-no inputs make 12 rows. Carrying the state along for ordinary,
// entry, ordinary, entry, ordinary: the first card is written and the state becomes entry_seen;
// the first entry is written and it becomes entry_kept; the next ordinary card is written with a
// branch; the second entry is removed.
TEST(DecideHeldCard, EveryStateAndPairOfCards)
{
    using enum entry_state;
    using enum held_card_outcome;
    struct row {
        entry_state state;
        bool held_is_entry;
        bool next_is_entry;
        entry_state new_state;
        held_card_outcome outcome;
    };
    // Every combination once: state, then held card, then next card.
    const std::vector<row> rows = {
        {entry_none, false, false, entry_none, written},
        {entry_none, false, true, entry_seen, written},
        {entry_none, true, false, entry_kept, written},
        {entry_none, true, true, entry_kept, written},
        {entry_seen, false, false, entry_seen, written},
        {entry_seen, false, true, entry_seen, written_with_branch},
        {entry_seen, true, false, entry_kept, written},
        {entry_seen, true, true, entry_seen, written_with_branch},
        {entry_kept, false, false, entry_kept, written},
        {entry_kept, false, true, entry_kept, written_with_branch},
        {entry_kept, true, false, entry_kept, removed},
        {entry_kept, true, true, entry_kept, written_with_branch},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "state " << static_cast<int>(r.state) << ", held entry "
                                        << r.held_is_entry << ", next entry " << r.next_is_entry);
        // The state goes in as an argument and comes back in the decision, so each row stands
        // alone and the order of rows does not matter here.
        const entry_decision decision = decide_held_card(r.state, r.held_is_entry, r.next_is_entry);
        EXPECT_EQ(decision.state, r.new_state);
        EXPECT_EQ(decision.outcome, r.outcome);
    }
}

} // namespace
