// SPDX-License-Identifier: MIT
// Fuzz target: the whole pass over arbitrary bytes in both modes, through every card reader
// this processor runs, checked against the reference model, and deck-explain's report, which
// applied to the bytes must give the pass's output.
#include "output.hpp"
#include "pass_in_memory.hpp"
#include "pass_table.hpp"
#include "reference_deck.hpp"
#include "report_replay.hpp"
#include "unlinked_file.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Pieces of 1 to 256 bytes put line ends on every side of a refill.
constexpr std::size_t largest_piece_size = 256;
// A second input byte from here up puts a long first line before the input, so that
// a block boundary falls inside the input at a point its first and third bytes pick.
constexpr unsigned char block_marker = 0xf0;

// The reader under test, named in a finding.
std::string_view current_reader = "none";

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "deck_fuzz: broken invariant (%.*s reader): %s\n",
                 static_cast<int>(current_reader.size()), current_reader.data(), what);
    __builtin_trap();
}

void check(bool holds, const char* what)
{
    if (!holds)
        broken(what);
}

std::string checked_pass(std::string_view deck, std::size_t piece_size, bool overlay_mode,
                         const deck::pass_entry& reader)
{
    pass_result result = renumber_in_memory(deck, piece_size, overlay_mode, reader);
    check(result.read_error == 0, "reading memory failed");
    check(result.flushed, "writing memory failed");
    return std::move(result.output);
}

// What holds for any output, whatever the model says: a cheap second opinion that names
// the broken property when the model and the pass disagree.
void check_numbered_lines(std::string_view output)
{
    using namespace reference_deck;
    check(output.size() % output_line_length == 0, "output is not whole 81-byte lines");
    std::uint64_t number = 0;
    for (std::size_t at = 0; at < output.size(); at += output_line_length) {
        const std::string_view line = output.substr(at, output_line_length);
        check(line.find('\n') == card_columns, "an output line is not 80 columns and a line end");
        check(line.substr(number_columns.offset(), number_columns.width()) == number_field(++number),
              "columns 72-75 do not count 0001, 0002, ...");
    }
}

// The report on deck, applied to it, rebuilds output byte for byte.
void check_report(std::string_view deck, std::size_t piece_size, bool overlay_mode, std::string_view output,
                  const deck::pass_entry& reader)
{
    const pass_result report = run_explain(deck, piece_size, overlay_mode, reader);
    check(report.read_error == 0, "reading memory failed for the report");
    check(report.flushed, "writing memory failed for the report");
    const reference_deck::replayed_report replayed = reference_deck::replay_report(deck, report.output);
    if (!replayed.problem.empty()) {
        std::fprintf(stderr, "deck_fuzz: %s\n", replayed.problem.c_str());
        broken("the report does not fit the deck");
    }
    check(replayed.output == output, "the report applied to the deck does not give the pass's output");
}

void check_deck(std::string_view deck, std::size_t piece_size, const deck::pass_entry& reader)
{
    using namespace reference_deck;
    const std::vector<std::string> cards = cards_of(deck);
    const auto discards = static_cast<std::size_t>(
        std::count_if(cards.begin() + std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(cards.size()), 1),
                      cards.end(), [](const std::string& card) { return is_discard_card(card); }));

    const std::string plain = checked_pass(deck, piece_size, false, reader);
    const std::string overlay = checked_pass(deck, piece_size, true, reader);
    for (const std::string* output : {&plain, &overlay}) {
        check_numbered_lines(*output);
        check(output->size() / output_line_length <= cards.size(), "more cards out than lines in");
    }
    check(plain.size() / output_line_length == cards.size() - discards,
          "plain mode did not keep every line but the later discard cards");

    // Whole-input pieces are the reference for how the input is cut up.
    if (piece_size < deck.size()) {
        check(checked_pass(deck, deck.size(), false, reader) == plain,
              "plain output depends on the piece size");
        check(checked_pass(deck, deck.size(), true, reader) == overlay,
              "overlay output depends on the piece size");
    }

    check(plain == renumbered(deck, false), "plain output differs from the reference model");
    check(overlay == renumbered(deck, true), "overlay output differs from the reference model");

    check_report(deck, piece_size, false, plain, reader);
    check_report(deck, piece_size, true, overlay, reader);
}

// Each reader in turn, so that a finding names the one that broke.
void check_deck(std::string_view deck, std::size_t piece_size)
{
    static const std::vector<const deck::pass_entry*> readers = passes_run_here();
    for (const deck::pass_entry* reader : readers) {
        current_reader = reader->name;
        check_deck(deck, piece_size, *reader);
    }
}

// The pass over input as a regular file on disk, read through mapped windows of one to three pages,
// from an offset: a first line of blanks puts a window seam inside the input, at a point the
// knob picks. The output must be the model's for the bytes from the offset on.
void check_file_input(std::string_view input, unsigned knob)
{
    // On disk: a file in memory (a memfd) is read with read(), not mapped.
    static const int fd = new_unlinked_file();
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    check(fd >= 0, "no file to read the input from");
    const std::size_t window_size = page * (1 + knob % 3);
    std::string file(page - 1 - (knob * 41) % page, ' ');
    file += '\n';
    file += input;
    const std::size_t offset = (knob & 0x80) != 0 ? (knob * 13) % file.size() : 0;
    check(::ftruncate(fd, 0) == 0 &&
              ::pwrite(fd, file.data(), file.size(), 0) == static_cast<ssize_t>(file.size()),
          "writing the input to its file failed");
    for (const bool overlay_mode : {false, true}) {
        check(::lseek(fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset),
              "setting the file's offset failed");
        const pass_result result = run_pass_on_file(fd, window_size, overlay_mode);
        check(result.read_error == 0 && result.flushed, "reading the file or writing memory failed");
        check(result.output ==
                  reference_deck::renumbered(std::string_view(file).substr(offset), overlay_mode),
              "output from a file differs from the reference model");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check_file_input(input, size == 0 ? 0 : data[0]);
    // The input is the deck itself, so that plain decks serve as seeds unchanged;
    // its first bytes double as the knobs.
    if (size < 3 || data[1] < block_marker) {
        check_deck(input, size == 0 ? 1 : 1 + data[0] % largest_piece_size);
        return 0;
    }
    // Read in whole blocks: small pieces would only slow it down, and short inputs try those.
    const std::size_t boundary = (data[0] | std::size_t{data[2]} << 8) % (size + 1);
    std::string deck(deck::stream_block_size - 1 - std::min(boundary, deck::stream_block_size - 1), ' ');
    deck += '\n';
    deck += input;
    check_deck(deck, deck.size());
    return 0;
}
