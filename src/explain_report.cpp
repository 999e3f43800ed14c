// SPDX-License-Identifier: MIT
// deck-explain's report: deck's own pass, observed, telling what became of each line instead
// of writing the cards. The pass decides each card and says what it decided by; the report
// words it and warns where a user may be surprised.
#include "explain_report.hpp"

#include "card_image.hpp"
#include "card_readers.hpp"
#include "overlay_entry.hpp"
#include "pass_observer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

namespace deck {

namespace {

constexpr std::string_view report_header = "line\tcard\tfate\tbranch\tfrom\tcarets\twarnings\n";
constexpr std::string_view no_value = "-";
constexpr char field_separator = '\t';
constexpr std::string_view warning_separator = "; ";
constexpr std::string_view summary_lead = "# ";

// What became of an input line.
enum class fate : std::uint8_t { written, merged, kept, last, removed, discard };
constexpr std::array<std::string_view, 6> fate_names{
    "written", "merged", "kept", "last", "removed", "discard",
};

// What became of the carets in columns 1-40 of a written card.
enum class caret_note : std::uint8_t { none, blanked, kept };
constexpr std::array<std::string_view, 3> caret_names{"-", "blanked", "kept"};

// What a user may not expect, one bit each.
enum warning : unsigned {
    branch_written_nowhere = 1U << 0U,
    branch_written_twice = 1U << 1U,
    entry_ends_input = 1U << 2U,
    entry_before_entry = 1U << 3U,
    entry_in_first_run = 1U << 4U,
    discard_opens_deck = 1U << 5U,
    branch_not_printable = 1U << 6U,
};
constexpr std::array<std::string_view, 7> warning_texts{
    "branch written nowhere",
    "branch written twice",
    "entry card not removed: it ends the input",
    "entry card not removed: an entry card follows it",
    "entry card not removed: it stands in the first run of entry cards",
    "discard card not removed: it opens the deck",
    "branch holds a byte outside printable ASCII",
};

// A row's line and card numbers are the report's own count: rows come in input order.
struct report_row {
    fate what = fate::written;
    std::string_view branch{};     // columns 68-71 as written; empty when nothing is written
    std::uint64_t branch_line = 0; // the line whose branch it took; 0 for its own
    caret_note carets = caret_note::none;
    unsigned warnings = 0;
};

// A branch byte, shown escaped when it would not read as itself in a field: a backslash,
// a tab or any byte outside printable ASCII.
constexpr std::size_t escaped_byte_width = 4; // \xHH
constexpr std::string_view hex_digits = "0123456789abcdef";

constexpr std::size_t longest(const auto& names)
{
    std::size_t width = 0;
    for (const std::string_view name : names)
        width = std::max(width, name.size());
    return width;
}

// The widest a count or line number can be written.
constexpr std::size_t number_width = std::numeric_limits<std::uint64_t>::digits10 + 1;

// The longest row: three numbers, the longest names, every byte of the branch escaped,
// every warning, six tabs and the line end.
constexpr std::size_t longest_row = [] {
    std::size_t warnings = 0;
    for (const std::string_view text : warning_texts)
        warnings += text.size() + warning_separator.size();
    return 3 * number_width + longest(fate_names) + branch_columns.width() * escaped_byte_width +
           longest(caret_names) + warnings + 7;
}();

char* put(char* at, std::string_view text) noexcept
{
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

char* put_number(char* at, std::uint64_t number) noexcept
{
    if (number == 0)
        return put(at, no_value);
    return std::to_chars(at, at + number_width, number).ptr;
}

// A count kept as its decimal text, raised by one with a carry over the digits as card_number
// is: the report's line and card numbers count up row by row, and writing each anew divides.
class running_count {
  public:
    running_count() noexcept { digits_.fill('0'); }
    running_count& operator++() noexcept
    {
        std::size_t at = digits_.size();
        while (digits_[--at] == '9')
            digits_[at] = '0';
        ++digits_[at];
        first_ = std::min(first_, at);
        ++value_;
        return *this;
    }
    std::string_view text() const noexcept { return {digits_.data() + first_, digits_.size() - first_}; }
    std::uint64_t value() const noexcept { return value_; }

  private:
    std::array<char, number_width> digits_;
    std::size_t first_ = number_width;
    std::uint64_t value_ = 0;
};

bool is_printable(char byte) noexcept
{
    const auto code = static_cast<unsigned char>(byte);
    return code >= ' ' && code < 0x7f;
}

// A CR from a CR LF deck, say, that a card carries in its branch field.
bool holds_unprintable(std::string_view branch) noexcept
{
    return !std::all_of(branch.begin(), branch.end(), is_printable);
}

// A branch of blanks alone shows as no value: a terminal would show nothing for it.
char* put_branch(char* at, std::string_view branch) noexcept
{
    if (branch.find_first_not_of(blank) == std::string_view::npos)
        return put(at, no_value);
    for (const char byte : branch) {
        const auto code = static_cast<unsigned char>(byte);
        if (is_printable(byte) && byte != '\\') {
            *at++ = byte;
        } else {
            at = put(at, "\\x");
            *at++ = hex_digits[code >> 4U];
            *at++ = hex_digits[code & 0xfU];
        }
    }
    return at;
}

char* put_warnings(char* at, unsigned warnings) noexcept
{
    if (warnings == 0)
        return put(at, no_value);
    const char* const first = at;
    for (std::size_t bit = 0; bit < warning_texts.size(); ++bit) {
        if ((warnings >> bit & 1U) == 0)
            continue;
        if (at != first)
            at = put(at, warning_separator);
        at = put(at, warning_texts[bit]);
    }
    return at;
}

// Writes the rows, and the summary from what they said.
class report_writer {
  public:
    explicit report_writer(output_stream& out) noexcept : out_(out) {}

    // Each false once the output has failed.
    bool header() noexcept
    {
        out_.write(report_header);
        return out_.error() == 0;
    }

    bool row(const report_row& row) noexcept
    {
        const unsigned warnings = row.warnings | (holds_unprintable(row.branch) ? branch_not_printable : 0U);
        char* const start = out_.reserve(longest_row);
        if (start == nullptr)
            return false;
        char* at = put(start, (++lines_).text());
        *at++ = field_separator;
        const bool written = row.what != fate::removed && row.what != fate::discard;
        at = put(at, written ? (++cards_).text() : no_value);
        *at++ = field_separator;
        at = put(at, fate_names[static_cast<std::size_t>(row.what)]);
        *at++ = field_separator;
        at = put_branch(at, row.branch);
        *at++ = field_separator;
        at = put_number(at, row.branch_line);
        *at++ = field_separator;
        at = put(at, caret_names[static_cast<std::size_t>(row.carets)]);
        *at++ = field_separator;
        at = put_warnings(at, warnings);
        *at++ = line_end;
        out_.commit_to(at);

        discards_ += row.what == fate::discard ? 1 : 0;
        entries_removed_ += row.what == fate::removed ? 1 : 0;
        warnings_ += static_cast<std::uint64_t>(std::popcount(warnings));
        return true;
    }

    // Rows for count discard cards in a row.
    bool discards(std::uint64_t count) noexcept
    {
        for (std::uint64_t discard = 0; discard < count; ++discard)
            if (!row({.what = fate::discard}))
                return false;
        return true;
    }

    void summary() noexcept
    {
        const std::pair<std::uint64_t, std::string_view> counts[] = {
            {lines_.value(), " lines read, "},
            {cards_.value(), " cards written, "},
            {discards_, " discard cards removed, "},
            {entries_removed_, " entry cards removed, "},
            {warnings_, " warnings\n"},
        };
        std::size_t longest_summary = summary_lead.size();
        for (const auto& [count, name] : counts)
            longest_summary += number_width + name.size();
        char* const start = out_.reserve(longest_summary);
        if (start == nullptr)
            return;
        char* at = put(start, summary_lead);
        for (const auto& [count, name] : counts)
            at = put(std::to_chars(at, at + number_width, count).ptr, name);
        out_.commit_to(at);
    }

  private:
    output_stream& out_;
    running_count lines_;
    running_count cards_;
    std::uint64_t discards_ = 0;
    std::uint64_t entries_removed_ = 0;
    std::uint64_t warnings_ = 0;
};

// What the report knows of the held card besides its event.
struct held_context {
    bool branch_taken = false;      // the card written before it carries its branch
    bool entry_card_before = false; // with -s: an entry card came before it
    unsigned warnings = 0;
};

// What the user of an entry card may not expect: where its branch went, and why it stayed.
unsigned entry_warnings(const held_context& context, const held_card_event& held, fate what) noexcept
{
    const bool own_branch_written = what == fate::kept || what == fate::last;
    unsigned warnings = 0;
    if (!own_branch_written && !context.branch_taken)
        warnings |= branch_written_nowhere;
    if (own_branch_written && context.branch_taken)
        warnings |= branch_written_twice;
    // Only the deck's first entry card is meant to stay. Until one is written as itself,
    // every later one stays; after that, only one before an entry card, and the last card.
    if (!context.entry_card_before || what == fate::removed)
        return warnings;
    if (!held.entry_kept)
        warnings |= entry_in_first_run;
    else
        warnings |= what == fate::last ? entry_ends_input : entry_before_entry;
    return warnings;
}

// The report, told by deck's own pass what became of each line.
class report_observer final : public pass_observer {
  public:
    explicit report_observer(report_writer& report) noexcept : report_(report) {}

    bool failed() const noexcept { return failed_; }

    void first(card_image first_card) noexcept override
    {
        if (is_discard_card(first_card))
            held_.warnings |= discard_opens_deck;
    }

    void discarded() noexcept override
    {
        ++line_;
        ++discards_;
    }

    void decided(const held_card_event& held, card_image next_card,
                 held_card_outcome outcome) noexcept override
    {
        report_row row{.carets = held.carets ? caret_note::blanked : caret_note::none};
        switch (outcome) {
        case held_card_outcome::written:
            row.what = held.entry_card ? fate::kept : fate::written;
            row.branch = held.held_card.field(branch_columns);
            break;
        case held_card_outcome::written_with_branch:
            row.what = fate::merged;
            row.branch = next_card.field(branch_columns);
            // The next card is on the line read last.
            row.branch_line = line_ + 1;
            break;
        case held_card_outcome::removed:
            row.what = fate::removed;
            row.carets = caret_note::none;
            break;
        }
        row.warnings = held_.warnings | (held.entry_card ? entry_warnings(held_, held, row.what) : 0U);
        put(row);
        ++line_;
        held_ = {.branch_taken = outcome == held_card_outcome::written_with_branch,
                 .entry_card_before = held_.entry_card_before || held.entry_card};
    }

    void last(const held_card_event& held) noexcept override
    {
        report_row row{.what = fate::last,
                       .branch = held.held_card.field(branch_columns),
                       .carets = held.carets ? caret_note::kept : caret_note::none};
        row.warnings = held_.warnings | (held.entry_card ? entry_warnings(held_, held, fate::last) : 0U);
        put(row);
    }

  private:
    // The held card's row, then the discard cards read after it.
    void put(const report_row& row) noexcept
    {
        if (failed_)
            return;
        failed_ = !report_.row(row) || !report_.discards(discards_);
        discards_ = 0;
    }

    report_writer& report_;
    bool failed_ = false;
    // Every event comes once the deck's first line has been read.
    std::uint64_t line_ = 1;     // lines read so far
    std::uint64_t discards_ = 0; // discard cards read since the held card
    held_context held_;
};

// The pass's own output: its cards are dropped, and its writes fail once the report's have,
// which ends the pass.
int drop_cards(void* report_output, const char* /*bytes*/, std::size_t /*count*/) noexcept
{
    return static_cast<const output_stream*>(report_output)->error();
}

} // namespace

void explain_deck(const reader_entry& reader, input_stream& input, output_stream& output,
                  bool overlay_mode) noexcept
{
    report_writer report(output);
    if (!report.header())
        return;
    // A block: in static storage rather than on the stack.
    static std::optional<output_stream> pass_output;
    pass_output.emplace(drop_cards, &output);
    report_observer observer(report);
    reader.observe(input, *pass_output, overlay_mode, observer);
    // A failed read ends the report where the pass ends its output: the held card unwritten.
    if (input.error() == 0 && !observer.failed())
        report.summary();
}

} // namespace deck
