// SPDX-License-Identifier: MIT
// deck-explain's report applied to its input: the deck that the report says deck writes.
#include "report_replay.hpp"

#include "reference_deck.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

namespace reference_deck {

namespace {

// Rebuilds a deck from a report and its input, stopping at the first row that contradicts the
// input or the rows before it. replay_report checks the report's frame, then feeds the rows in
// order to replay::row, which checks the fields, appends the written card to output_ and counts
// what was done; replay::summary compares those counts last. The counters and the running sequence
// number tie the rows together, so row has to be called once per line, from 1 upwards. A failed
// check leaves its message in problem_, which take hands over with the output.
constexpr std::string_view header = "line\tcard\tfate\tbranch\tfrom\tcarets\twarnings";
constexpr std::string_view none = "-";
constexpr std::string_view unprintable_warning = "branch holds a byte outside printable ASCII";

// Empty parts are kept: "a\t\tb" split at tabs gives "a", "" and "b". There is at least one part
// even for an empty text, which is why front() can be taken without a test. The parts are views
// into text, which has to outlive them.
std::vector<std::string_view> split(std::string_view text, std::string_view separator)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return parts;
        text.remove_prefix(end + separator.size());
    }
}

// A count or line number: decimal digits without a leading zero.
std::optional<std::uint64_t> number(std::string_view text)
{
    std::uint64_t value = 0;
    // Refuses "0" itself as well as "07": lines and cards are counted from 1.
    if (text.empty() || text.front() == '0')
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first byte that is no digit, so "12x" parses as 12 and only the
    // comparison of end refuses it. A value past 64 bits comes back as an error.
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The branch field as the report shows it: printable bytes as they are, others as \xHH;
// four blanks as "-".
std::string shown_branch(std::string_view branch)
{
    constexpr std::string_view hex = "0123456789abcdef";
    if (branch == "    ")
        return std::string(none);
    std::string shown;
    for (const char byte : branch) {
        // A plain char may be negative, and 0xc3 would then index hex below its start.
        const auto code = static_cast<unsigned char>(byte);
        // The backslash is escaped too, as \x5c, so that a backslash in the shown field can only
        // begin an escape.
        if (code >= 0x20 && code < 0x7f && byte != '\\') {
            shown += byte;
        } else {
            shown += "\\x";
            shown += hex[code / 16];
            shown += hex[code % 16];
        }
    }
    return shown;
}

bool holds_caret(std::string_view card)
{
    return card.substr(caret_columns.offset(), caret_columns.width()).find(caret) != std::string_view::npos;
}

class replay {
  public:
    explicit replay(std::string_view input) : cards_(cards_of(input)) {}

    // Applies row number line of the report; false, with the problem set, when it does not fit.
    bool row(std::uint64_t line, std::string_view text)
    {
        const std::vector<std::string_view> fields = split(text, "\t");
        if (fields.size() != 7)
            return fail(line, "does not have 7 fields");
        const std::string_view line_field = fields[0];
        const std::string_view card_field = fields[1];
        const std::string_view fate = fields[2];
        const std::string_view branch = fields[3];
        const std::string_view from = fields[4];
        const std::string_view carets = fields[5];
        const std::string_view warnings = fields[6];
        // An optional without a value equals no line, so a field that is not a number fails here
        // as well.
        if (number(line_field) != line)
            return fail(line, "is not numbered " + std::to_string(line));
        if (line > cards_.size())
            return fail(line, "is past the last input line");
        const std::vector<std::string_view> warned = split(warnings, "; ");
        // split turns "-" into one part, which would otherwise count as a warning. A row with two
        // messages adds 2, since the summary counts messages and not rows.
        if (warnings != none)
            warnings_ += warned.size();
        const bool warns_unprintable =
            std::find(warned.begin(), warned.end(), unprintable_warning) != warned.end();
        const std::string& card = cards_[line - 1];

        const bool removed = fate == "discard" || fate == "removed";
        if (removed) {
            if (card_field != none || branch != none || from != none || carets != none)
                return fail(line, "removes the card but gives it a number, branch, source or carets");
            if (warns_unprintable)
                return fail(line, "removes the card but warns of the bytes of the branch it writes");
            if (fate == "discard" && (line == 1 || !is_discard_card(card)))
                return fail(line, "removes a card that is no discard card, or the deck's first");
            if (fate == "removed" && !is_overlay_entry_card(card))
                return fail(line, "removes a card that is no entry card");
            discards_ += fate == "discard" ? 1 : 0;
            entries_removed_ += fate == "removed" ? 1 : 0;
            return true;
        }
        if (fate != "written" && fate != "merged" && fate != "kept" && fate != "last")
            return fail(line, "has no known fate");
        // The number goes up only on rows that write a card, so removed cards leave no gap:
        // written, discard, written are numbered 1, -, 2.
        if (number(card_field) != ++sequence_number_)
            return fail(line, "is not numbered after the card before it");

        // A card keeps its own branch unless the row is merged; only then does the from field name
        // a line.
        std::optional<std::uint64_t> branch_line = line;
        if (fate == "merged")
            branch_line = number(from);
        else if (from != none)
            return fail(line, "names a branch it does not take");
        // The lower bound lets line itself through, because every row that is not merged carries
        // it here. The upper bound keeps the index below within cards_.
        if (!branch_line || *branch_line < line || *branch_line > cards_.size())
            return fail(line, "takes the branch of a line that is not after it");
        const std::string_view branch_card = cards_[*branch_line - 1];
        const std::string_view written_branch =
            branch_card.substr(branch_columns.offset(), branch_columns.width());
        if (branch != shown_branch(written_branch))
            return fail(line, "shows another branch than the one it takes");
        // The same range as in shown_branch, but without its exception: a backslash is shown
        // escaped and still calls for no warning.
        const bool unprintable = std::any_of(written_branch.begin(), written_branch.end(), [](char byte) {
            return static_cast<unsigned char>(byte) < 0x20 || static_cast<unsigned char>(byte) >= 0x7f;
        });
        if (unprintable != warns_unprintable)
            return fail(line,
                        "warns of a byte outside printable ASCII in its branch when it holds none, or does "
                        "not warn of one it holds");

        std::string written = card;
        if (carets == "blanked") {
            // Column 40 counted from 1 is offset 39, so last serves as the end iterator, one past
            // the range.
            std::replace(written.begin() + static_cast<std::ptrdiff_t>(caret_columns.offset()),
                         written.begin() + static_cast<std::ptrdiff_t>(caret_columns.last), caret, ' ');
        } else if (carets != none && carets != "kept") {
            return fail(line, "has no known caret note");
        }
        // Both "blanked" and "kept" claim a caret, so the row is wrong when "-" and a caret in the
        // card are both true or both false. The card as read is tested, since written may have
        // lost its carets by now.
        if ((carets == none) == holds_caret(card))
            return fail(line, "says its columns 1-40 hold carets when they do not, or the other way round");
        output_ += written.substr(0, branch_columns.offset());
        output_ += written_branch;
        // Past 9999 this gives asterisks, while the report's card field, checked above, counts on
        // in decimal.
        output_ += number_field(sequence_number_);
        output_ += written.substr(tail_columns.offset(), tail_columns.width());
        output_ += '\n';
        return true;
    }

    bool summary(std::string_view text)
    {
        const std::string adds_up = "# " + std::to_string(cards_.size()) + " lines read, " +
                                    std::to_string(sequence_number_) + " cards written, " +
                                    std::to_string(discards_) + " discard cards removed, " +
                                    std::to_string(entries_removed_) + " entry cards removed, " +
                                    std::to_string(warnings_) + " warnings";
        if (text != adds_up)
            problem_ = "the summary \"" + std::string(text) + "\" is not \"" + adds_up + "\"";
        return problem_.empty();
    }

    bool fail(std::uint64_t line, const std::string& why)
    {
        problem_ = "report row " + std::to_string(line) + " " + why;
        return false;
    }

    std::size_t lines() const { return cards_.size(); }
    replayed_report take() { return {std::move(output_), std::move(problem_)}; }

  private:
    std::vector<std::string> cards_;
    std::string output_;
    std::string problem_;
    std::uint64_t sequence_number_ = 0;
    std::uint64_t discards_ = 0;
    std::uint64_t entries_removed_ = 0;
    std::uint64_t warnings_ = 0;
};

} // namespace

replayed_report replay_report(std::string_view input, std::string_view report)
{
    replay replayed(input);
    if (report.empty() || report.back() != '\n')
        return {"", "the report does not end with a line end"};
    report.remove_suffix(1);
    const std::vector<std::string_view> lines = split(report, "\n");
    if (lines.front() != header)
        return {"", "the report does not start with its header"};
    // The two extra lines are the header and the summary, so an empty input needs a report of
    // exactly 2 lines.
    if (lines.size() != replayed.lines() + 2)
        return {"", "the report has " + std::to_string(lines.size()) + " lines for " +
                        std::to_string(replayed.lines()) + " input lines, with its header and summary"};
    // The header is element 0, so an index into lines is also the number of the input line it
    // reports on. The bound leaves out the summary.
    for (std::size_t line = 1; line + 1 < lines.size(); ++line)
        if (!replayed.row(line, lines[line]))
            return replayed.take();
    replayed.summary(lines.back());
    return replayed.take();
}

} // namespace reference_deck
