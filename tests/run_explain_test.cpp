// SPDX-License-Identifier: MIT
// The built deck-explain: its report, applied to the input, rebuilds what the built deck
// writes; its warnings; its command line and its failures.
#include "deck_cards.hpp"
#include "deck_runner.hpp"
#include "deck_tables.hpp"
#include "report_replay.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs the built deck-explain and judges it in two ways. The agreement tests run deck on the same
// input and arguments, replay the report over that input and compare the rebuilt deck with what
// deck wrote, so no expected rows are needed. The report tests hold the report to text spelled out
// here, put together from report_header, row() and a summary, which pins the wording of the
// warnings too. The other tests cover the arguments, the input left unread and the streams that
// fail. The three constants below are shared by the tests and never change.
const std::string explain_binary = DECK_EXPLAIN_BINARY;
const std::string report_header = "line\tcard\tfate\tbranch\tfrom\tcarets\twarnings\n";
const std::string explain_usage = "Usage: deck-explain [-s] <in\n"
                                  "  tells what deck [-s] does to each line of the deck:\n"
                                  "  one tab-separated line per input line, then a summary\n";

// Runs deck and deck-explain with the same arguments on input, and holds the report,
// applied to input, to deck's output byte for byte.
void expect_agreement(const std::string& name, std::optional<args> argv, const std::string& input)
{
    // The callers loop over many decks, so a failure below needs the deck's name with it. A failed
    // ASSERT ends this call alone, and the caller's loop goes on to its next deck.
    SCOPED_TRACE(name);
    const deck_outcome deck = run_deck({.argv = argv, .input = input});
    ASSERT_TRUE(deck.exited_with(0)) << "deck: " << deck.describe_status();
    // Argument 0 is the one difference between the two runs. The guard is needed because front()
    // has no meaning on an absent optional or an empty list; those go to deck-explain as they are.
    if (argv && !argv->empty())
        argv->front() = "deck-explain";
    const deck_outcome report = run_deck({.argv = argv, .input = input, .program = explain_binary});
    ASSERT_TRUE(report.exited_with(0)) << "deck-explain: " << report.describe_status();
    EXPECT_EQ(report.err, "");
    // The replay gets the input and the report but not deck's output, so the comparison at the end
    // sets two independent results side by side.
    const reference_deck::replayed_report replayed = reference_deck::replay_report(input, report.out);
    // A report can run to megabytes, so the message shows its first 4096 bytes at most; substr
    // takes a shorter report whole.
    EXPECT_EQ(replayed.problem, "") << "report: \"" << escaped(report.out.substr(0, 4096)) << "\"";
    EXPECT_TRUE(same_bytes(replayed.output, deck.out)) << "the report applied to the input, against deck";
}

TEST(DeckExplainAgreement, EveryDeckOfTheEndToEndTablesInBothModes)
{
    // Pairs of a name for the trace and the input bytes. The tables give their decks in two
    // shapes, so the overlay rows pass through deck_of first.
    std::vector<std::pair<std::string, std::string>> decks;
    for (const plain_row& row : plain_mode_table())
        decks.emplace_back(row.name, row.input);
    for (const overlay_row& row : overlay_mode_table())
        decks.emplace_back(row.name, deck_of(row.deck));
    decks.emplace_back("mixed deck", mixed_deck());
    // 10001 cards take the numbering past the four-digit field, whose largest number is 9999. The
    // remainder by 1000 holds the branch's number to three digits, which with the B fit the four
    // branch columns.
    std::string past_9999;
    for (int number = 1; number <= 10001; ++number)
        past_9999 += card(label("^CARD ", number), label("B", number % 1000));
    decks.emplace_back("numbers past 9999", past_9999);

    // Plain mode is asked for with an empty argument 1, not by leaving the argument out; lists of
    // other lengths come from the command line table in the next test.
    for (const auto& [name, input] : decks)
        for (const std::string option : {"", "-s"})
            expect_agreement(name + ", options '" + option + "'", args{"deck", option}, input);
}

TEST(DeckExplainAgreement, EveryArgumentListThatRunsThePass)
{
    // An empty stdin_left marks a row whose run read the deck to its end, and so is a row that ran
    // the pass.
    const command_line_table table = command_line_rows();
    for (const command_line_row& row : table.rows)
        // The usage rows leave the deck unread; deck-explain answers them its own way.
        if (row.stdin_left.empty())
            expect_agreement(row.name, row.argv, table.deck);
}

// One report row: input line, card written from it or "-", fate, branch written, line
// whose branch it took or "-", carets, warnings.
std::string row(const std::string& line, const std::string& card, const std::string& fate,
                const std::string& branch, const std::string& from, const std::string& carets,
                const std::string& warnings = "-")
{
    // The default "-" stands for a row without warnings. Two or more warnings go in as one string
    // joined by "; ", since a further tab would add a field to the row.
    return line + "\t" + card + "\t" + fate + "\t" + branch + "\t" + from + "\t" + carets + "\t" + warnings +
           "\n";
}

// One deck, the arguments to run with and the report expected. The rows follow the input lines,
// discarded and removed ones included, and leave out the header; each row and the summary bring
// their own line end.
struct report_row_case {
    std::string name;
    std::vector<std::string> argv;
    std::string input;
    std::vector<std::string> rows;
    std::string summary;
};

// TEST_F derives its tests from this class, so their bodies can use the members of overlay_cards
// unqualified; protected inheritance is enough for that.
class DeckExplainReport : public ::testing::Test, protected overlay_cards {};

TEST_F(DeckExplainReport, TableOfDecks)
{
    const std::string nowhere = "branch written nowhere";
    const std::string twice = "branch written twice";
    const std::string first_run = "entry card not removed: it stands in the first run of entry cards";
    // A pattern fills columns 1-21, so a caret appended to it falls in column 22: inside the
    // columns where carets are blanked, outside those compared with the pattern. Such a card still
    // counts as a discard card.
    const std::string discard = every_discard_pattern().front();
    // Depends on the bytes of the branch as written, so a merged row warns about the branch it
    // took over. A backslash is shown escaped as \x5c but is printable, and alone it draws no
    // warning.
    const std::string unprintable = "branch holds a byte outside printable ASCII";
    // The mark is 28 characters long. In the carriage return case a two-character label, 37 blanks
    // and the mark make exactly 67 columns, which puts the mark in columns 40-67 and the carriage
    // return in column 68, the first of the branch.
    const std::string entry_mark(reference_deck::overlay_entry_mark);
    // The summary's counts must fit the rows: lines read equal cards written plus discard cards
    // and entry cards removed, and warnings are counted singly, not by row. In the case of a run
    // after a kept card, E0 is kept, C1 takes X001, E1 takes X002 and E2 is removed, so 5 lines
    // give 4 cards and 1 removed. Had E0 not come first, the run would have been the first one and
    // E2 would have stayed.
    const std::vector<report_row_case> cases = {
        {"empty input",
         {"deck-explain", "-s"},
         "",
         {},
         "# 0 lines read, 0 cards written, 0 discard cards removed, 0 entry cards removed, 0 warnings\n"},
        {"the first two entry cards of the deck",
         {"deck-explain", "-s"},
         deck_of({E0, E1, C2}),
         {row("1", "1", "kept", "X000", "-", "-"), row("2", "-", "removed", "-", "-", "-", nowhere),
          row("3", "2", "last", "B002", "-", "-")},
         "# 3 lines read, 2 cards written, 0 discard cards removed, 1 entry cards removed, 1 warnings\n"},
        {"the same deck in plain mode",
         {"deck-explain"},
         deck_of({E0, E1, C2}),
         {row("1", "1", "written", "X000", "-", "-"), row("2", "2", "written", "X001", "-", "-"),
          row("3", "3", "last", "B002", "-", "-")},
         "# 3 lines read, 3 cards written, 0 discard cards removed, 0 entry cards removed, 0 warnings\n"},
        {"a later entry card ends the deck",
         {"deck-explain", "-s"},
         deck_of({C1, E1, C2, E2}),
         {row("1", "1", "written", "B001", "-", "-"), row("2", "2", "kept", "X001", "-", "-"),
          row("3", "3", "merged", "X002", "4", "-"),
          row("4", "4", "last", "X002", "-", "-", twice + "; entry card not removed: it ends the input")},
         "# 4 lines read, 4 cards written, 0 discard cards removed, 0 entry cards removed, 2 warnings\n"},
        {"the deck's first run of entry cards",
         {"deck-explain", "-s"},
         deck_of({C1, E1, E2, E3, C2}),
         {row("1", "1", "written", "B001", "-", "-"), row("2", "2", "merged", "X002", "3", "-", nowhere),
          row("3", "3", "merged", "X003", "4", "-", first_run),
          row("4", "4", "kept", "X003", "-", "-", twice + "; " + first_run),
          row("5", "5", "last", "B002", "-", "-")},
         "# 5 lines read, 5 cards written, 0 discard cards removed, 0 entry cards removed, 4 warnings\n"},
        {"the deck's first run of entry cards ends the deck",
         {"deck-explain", "-s"},
         deck_of({C1, E1, E2}),
         {row("1", "1", "written", "B001", "-", "-"), row("2", "2", "merged", "X002", "3", "-", nowhere),
          row("3", "3", "last", "X002", "-", "-", twice + "; " + first_run)},
         "# 3 lines read, 3 cards written, 0 discard cards removed, 0 entry cards removed, 3 warnings\n"},
        {"a run of entry cards after a kept one loses nothing",
         {"deck-explain", "-s"},
         deck_of({E0, C1, E1, E2, C2}),
         {row("1", "1", "kept", "X000", "-", "-"), row("2", "2", "merged", "X001", "3", "-"),
          row("3", "3", "merged", "X002", "4", "-", "entry card not removed: an entry card follows it"),
          row("4", "-", "removed", "-", "-", "-"), row("5", "4", "last", "B002", "-", "-")},
         "# 5 lines read, 4 cards written, 0 discard cards removed, 1 entry cards removed, 1 warnings\n"},
        {"discard cards, carets and a branch byte to escape",
         {"deck-explain"},
         card(discard + "^", "B\t\\1") + card(discard) + card("^C2") + card(discard) + card(discard) +
             card("^C3"),
         {row("1", "1", "written", "B\\x09\\x5c1", "-", "blanked",
              "discard card not removed: it opens the deck; " + unprintable),
          row("2", "-", "discard", "-", "-", "-"), row("3", "2", "written", "-", "-", "blanked"),
          row("4", "-", "discard", "-", "-", "-"), row("5", "-", "discard", "-", "-", "-"),
          row("6", "3", "last", "-", "-", "kept")},
         "# 6 lines read, 3 cards written, 3 discard cards removed, 0 entry cards removed, 2 warnings\n"},
        {"discard cards at the end follow the last card",
         {"deck-explain", "-s"},
         card("C1") + card(discard) + discard,
         {row("1", "1", "last", "-", "-", "-"), row("2", "-", "discard", "-", "-", "-"),
          row("3", "-", "discard", "-", "-", "-")},
         "# 3 lines read, 1 cards written, 2 discard cards removed, 0 entry cards removed, 0 warnings\n"},
        // Blanks around a printable byte are printable; only a branch of blanks alone is "-".
        {"branches of printable bytes, blanks, a backslash, a hyphen",
         {"deck-explain"},
         card("C1", "B  1") + card("C2", "   \\") + card("C3", "-   ") + card("C4", " ~  "),
         {row("1", "1", "written", "B  1", "-", "-"), row("2", "2", "written", "   \\x5c", "-", "-"),
          row("3", "3", "written", "-   ", "-", "-"), row("4", "4", "last", " ~  ", "-", "-")},
         "# 4 lines read, 4 cards written, 0 discard cards removed, 0 entry cards removed, 0 warnings\n"},
        // A CR LF deck: entry cards of 67 columns, their CR in the branch field; the warning
        // is on each card that carries a CR, not on the removed card it came from.
        {"a carriage return in a branch, moved by -s",
         {"deck-explain", "-s"},
         fixed("E0" + std::string(37, ' ') + entry_mark, 67) + "\r\n" + "C1\r\n" +
             fixed("E1" + std::string(37, ' ') + entry_mark, 67) + "\r\n" + "C2\r\n",
         {row("1", "1", "kept", "\\x0d   ", "-", "-", unprintable),
          row("2", "2", "merged", "\\x0d   ", "3", "-", unprintable), row("3", "-", "removed", "-", "-", "-"),
          row("4", "3", "last", "-", "-", "-")},
         "# 4 lines read, 3 cards written, 0 discard cards removed, 1 entry cards removed, 2 warnings\n"},
        {"bytes past ASCII and DEL in a branch",
         {"deck-explain"},
         card("C1", "B\xc3\xa9 ") + card("C2", "\x7f   ") + card("C3", std::string("\0\0\0\0", 4)),
         {row("1", "1", "written", "B\\xc3\\xa9 ", "-", "-", unprintable),
          row("2", "2", "written", "\\x7f   ", "-", "-", unprintable),
          row("3", "3", "last", "\\x00\\x00\\x00\\x00", "-", "-", unprintable)},
         "# 3 lines read, 3 cards written, 0 discard cards removed, 0 entry cards removed, 3 warnings\n"},
        // The deck's first card is the last too: no decision is made on it.
        {"a deck of discard cards only",
         {"deck-explain"},
         card(discard + "^") + card(discard) + card(discard),
         {row("1", "1", "last", "-", "-", "kept", "discard card not removed: it opens the deck"),
          row("2", "-", "discard", "-", "-", "-"), row("3", "-", "discard", "-", "-", "-")},
         "# 3 lines read, 1 cards written, 2 discard cards removed, 0 entry cards removed, 1 warnings\n"},
        {"a deck of one discard card",
         {"deck-explain", "-s"},
         card(discard),
         {row("1", "1", "last", "-", "-", "-", "discard card not removed: it opens the deck")},
         "# 1 lines read, 1 cards written, 0 discard cards removed, 0 entry cards removed, 1 warnings\n"},
    };
    for (const report_row_case& c : cases) {
        // With no rows, as for the empty input, the report is still a header and a summary.
        std::string expected = report_header;
        for (const std::string& line : c.rows)
            expected += line;
        expected += c.summary;
        expect_run({c.name, {.argv = c.argv, .input = c.input, .program = explain_binary}, expected});
    }
}

// err is a matcher because the rows differ in kind: help leaves stderr empty, while a refusal must
// match its whole text there.
struct explain_argument_row {
    std::string name;
    args argv;
    std::string out;
    int status;
    ::testing::Matcher<const std::string&> err;
};

TEST(DeckExplainCommandLine, HelpAndBadArguments)
{
    // The argument as given, then the usage text.
    const auto refused = [](const std::string& argument) {
        // Eq keeps its own copy of the string built here, so the matcher stays valid after the
        // lambda returns.
        return ::testing::Eq("deck-explain: unknown argument '" + argument + "'\n" + explain_usage);
    };
    // 102 characters, well past the 80 columns of the field, so the message has to come from the
    // argument itself and not from a cut copy of it.
    const std::string long_argument = "-s" + std::string(100, 'x');
    use_utf8_arguments();
    // Blanks around --help do not matter, yet a refused argument is shown with its blanks, as " -x
    // " is. Argument 1 alone decides: "--help" followed by "-s" still gives the usage text, and of
    // "-x" and "-y" the first is named. Help goes to stdout with status 0, a refusal to stderr
    // with status 2.
    const std::vector<explain_argument_row> rows = {
        {"--help", {"deck-explain", "--help"}, explain_usage, 0, ::testing::IsEmpty()},
        {"' --help '", {"deck-explain", " --help "}, explain_usage, 0, ::testing::IsEmpty()},
        {"' --help'", {"deck-explain", " --help"}, explain_usage, 0, ::testing::IsEmpty()},
        {"'--help '", {"deck-explain", "--help "}, explain_usage, 0, ::testing::IsEmpty()},
        {"--help and more", {"deck-explain", "--help", "-s"}, explain_usage, 0, ::testing::IsEmpty()},
        {"--help=x", {"deck-explain", "--help=x"}, "", 2, refused("--help=x")},
        {"-- help", {"deck-explain", "-- help"}, "", 2, refused("-- help")},
        {"--version2", {"deck-explain", "--version2"}, "", 2, refused("--version2")},
        {"-v", {"deck-explain", "-v"}, "", 2, refused("-v")},
        {"-x", {"deck-explain", "-x"}, "", 2, refused("-x")},
        {"-S", {"deck-explain", "-S"}, "", 2, refused("-S")},
        {"' -x ', its blanks shown", {"deck-explain", " -x "}, "", 2, refused(" -x ")},
        {"-s and more in the field", {"deck-explain", "-s x"}, "", 2, refused("-s x")},
        {"longer than the 80-column field, shown whole",
         {"deck-explain", long_argument},
         "",
         2,
         refused(long_argument)},
        {"a deck file named as an argument", {"deck-explain", "in.deck"}, "", 2, refused("in.deck")},
        {"invoked by another name", {"/usr/bin/explain", "-h"}, "", 2, refused("-h")},
        {"later arguments unnamed", {"deck-explain", "-x", "-y"}, "", 2, refused("-x")},
        // Windows' best-fit mapping to its ANSI code page makes ASCII look-alikes of these.
        {"fullwidth --help", {"deck-explain", "－－ｈｅｌｐ"}, "", 2, refused("－－ｈｅｌｐ")},
        {"fullwidth -s", {"deck-explain", "－ｓ"}, "", 2, refused("－ｓ")},
    };
    // None of them reads the deck waiting in the pipe.
    const std::string deck = card("C1");
    // The deck is given twice, as the input and as what must be left in the pipe, so a run that
    // reads any of it fails its row.
    for (const explain_argument_row& row : rows)
        expect_run(
            {row.name,
             {.argv = row.argv, .input = deck, .input_as = input_kind::pipe, .program = explain_binary},
             row.out,
             row.status,
             row.err,
             deck});
}

TEST(DeckExplainCommandLine, VersionWithBlanksAroundIt)
{
    // The pattern checks the shape of the version and names no number. The output of this run then
    // becomes the exact text expected of the runs with blanks, so a new version needs no change
    // here.
    const deck_outcome version =
        run_deck({.argv = args{"deck-explain", "--version"}, .program = explain_binary});
    EXPECT_TRUE(version.exited_with(0)) << version.describe_status();
    EXPECT_EQ(version.err, "");
    EXPECT_THAT(version.out, ::testing::MatchesRegex("deck-explain [0-9]+\\.[0-9]+\\.[0-9]+\n"));
    // The deck waiting in the pipe stays unread, as for --help.
    const std::string deck = card("C1");
    for (const std::string argument : {" --version", "--version ", "  --version  "})
        expect_run({"'" + argument + "'",
                    {.argv = args{"deck-explain", argument},
                     .input = deck,
                     .input_as = input_kind::pipe,
                     .program = explain_binary},
                    version.out,
                    0,
                    ::testing::IsEmpty(),
                    deck});
}

// deck has no options of deck-explain's: they give its usage text, as any other argument.
TEST(DeckExplainCommandLine, DeckTakesNoneOfItsOptions)
{
    // Usage from deck goes to stdout with status 0 whatever the argument was, unlike deck-explain,
    // which refuses an unknown argument with status 2.
    const std::string deck_usage = "Usage: deck [-s] <in >out\n"
                                   "  the -s option removes the overlay entry cards, moving\n"
                                   "  the branch in columns 68-71 to the previous card\n";
    for (const std::string argument : {"--version", "--help"})
        expect_run({argument,
                    {.argv = args{"deck", argument}, .input = card("C1"), .input_as = input_kind::pipe},
                    deck_usage,
                    0,
                    ::testing::IsEmpty(),
                    card("C1")});
}

// The longest rows, every warning of a merged entry card and its branch escaped byte by byte,
// fill the output's blocks to their ends: a row must never run past the room it asked for.
// Carets on cards chosen at random give rows of two lengths in no pattern, which end at every
// point of a block.
TEST_F(DeckExplainReport, LongestRowsThroughManyBlocks)
{
    // With five-digit numbers a merged row is 138 bytes when its caret field is "-" and 144 when
    // it is "blanked", so 40,000 rows come to more than 5 MB of report.
    constexpr int cards = 40000;
    // Four bytes that are all escaped, three of them unprintable and one a backslash. Each turns
    // into four characters, so the branch field grows from 4 to 16.
    const std::string branch = "\x01\\\t\x7f";
    const std::string shown = "\\x01\\x5c\\x09\\x7f";
    const std::string unprintable = "branch holds a byte outside printable ASCII";
    const std::string follows = "entry card not removed: an entry card follows it";
    std::string deck;
    std::string expected = report_header;
    // The seed is fixed and the standard defines the sequence of minstd_rand, so the deck is the
    // same on every run and platform.
    std::minstd_rand random(1);
    for (int line = 1; line <= cards; ++line) {
        const bool caret = random() % 2 == 0;
        deck += entry(caret ? "^E" : "E", branch).line();
        const std::string number = std::to_string(line);
        // The last card is written as it was read, so its caret stays; on the cards before it the
        // caret is blanked.
        const std::string carets = !caret ? "-" : line < cards ? "blanked" : "kept";
        if (line == 1)
            expected += row(number, number, "kept", shown, "-", carets, unprintable);
        else if (line < cards)
            expected += row(number, number, "merged", shown, std::to_string(line + 1), carets,
                            (line == 2 ? "branch written nowhere; " : "") + follows + "; " + unprintable);
        else
            expected +=
                row(number, number, "last", shown, "-", carets,
                    "branch written twice; entry card not removed: it ends the input; " + unprintable);
    }
    // One warning on the first row, three on the second and the last, two on every other.
    const std::string count = std::to_string(cards);
    // 1 + 3 + 3 for the first, second and last rows and 2 * 39,997 for the others make 80,001,
    // which is 2 * 40,000 + 1.
    expected += "# " + count + " lines read, " + count + " cards written, 0 discard cards removed, " +
                "0 entry cards removed, " + std::to_string(2 * cards + 1) + " warnings\n";
    expect_run({"40,000 entry cards, -s",
                {.argv = args{"deck-explain", "-s"}, .input = deck, .program = explain_binary},
                expected});
}

// The card field counts on in decimal where deck's columns 72-75 show ****.
TEST_F(DeckExplainReport, CardNumbersPast9999)
{
    std::string deck;
    for (int number = 1; number <= 10001; ++number)
        deck += card(label("CARD ", number), "B001");
    const deck_outcome report =
        run_deck({.argv = args{"deck-explain"}, .input = deck, .program = explain_binary});
    ASSERT_TRUE(report.exited_with(0)) << report.describe_status();
    // The leading line end ties the match to the start of a row, and the text runs on into the
    // summary, so the row of card 10001 must be the last one.
    EXPECT_THAT(report.out, ::testing::HasSubstr("\n9999\t9999\twritten\tB001\t-\t-\t-\n"
                                                 "10000\t10000\twritten\tB001\t-\t-\t-\n"
                                                 "10001\t10001\tlast\tB001\t-\t-\t-\n# 10001 lines read, "
                                                 "10001 cards written,"));
    const deck_outcome written = run_deck({.argv = args{"deck"}, .input = deck});
    ASSERT_TRUE(written.exited_with(0)) << written.describe_status();
    // The branch in columns 68-71 and the number in columns 72-75 adjoin, so B001 followed
    // directly by the asterisks is a card whose number no longer fits.
    EXPECT_THAT(written.out, ::testing::HasSubstr("B001****"));
}

TEST(DeckExplainFailures, TableOfStreams)
{
    // Rows of up to 31 bytes make a report of more than 500 KB, against the few lines of the
    // one-card row, so the failing write is tried with a long report and a short one.
    std::string big_deck;
    for (int i = 1; i <= 20000; ++i)
        big_deck += card(label("CARD ", i), "B001");
    const auto writing = diagnostic("writing standard output", "deck-explain");
    const auto reading = diagnostic("reading standard input", "deck-explain");
    // A failed write leaves no output to compare. A failed read still leaves the header on stdout,
    // but no summary, so a report cut short can be told from a whole one.
    const std::vector<run_row> rows = {
        {"/dev/full",
         {.argv = args{"deck-explain"},
          .input = big_deck,
          .output_to = output_kind::dev_full,
          .program = explain_binary},
         "",
         1,
         writing},
        {"/dev/full, one card",
         {.argv = args{"deck-explain", "-s"},
          .input = card("C1"),
          .output_to = output_kind::dev_full,
          .program = explain_binary},
         "",
         1,
         writing},
        {"stdout closed",
         {.argv = args{"deck-explain"},
          .input = card("C1"),
          .output_to = output_kind::closed,
          .program = explain_binary},
         "",
         1,
         writing},
        {"stdin a directory",
         {.argv = args{"deck-explain", "-s"}, .input_as = input_kind::directory, .program = explain_binary},
         report_header,
         1,
         reading},
    };
    for (const run_row& r : rows)
        expect_run(r);
}

TEST(DeckExplainFailures, ReadErrorAfterTwoCards)
{
    // The failing input depends on this ability of the machine, so the test is skipped with the
    // reason where it is absent.
    if (!parent_memory_readable())
        GTEST_SKIP() << parent_memory_unreadable;
    // As deck leaves the card held at the failed read unwritten, the report leaves it out.
    expect_run({"read error after two cards",
                {.argv = args{"deck-explain"},
                 .input = card("C1") + card("C2"),
                 .input_as = input_kind::failing,
                 .program = explain_binary},
                report_header + row("1", "1", "written", "-", "-", "-"),
                1,
                diagnostic("reading standard input", "deck-explain")});
}

} // namespace
