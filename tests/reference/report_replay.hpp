// SPDX-License-Identifier: MIT
// deck-explain's report applied to its input: the deck that the report says deck writes.
//
// Like the reference model, this reads the report with nothing from src/: the format is
// spelled out here, so that a report that says one thing and a filter that does another
// show up as different output.
#pragma once

#include <string>
#include <string_view>

namespace reference_deck {

struct replayed_report {
    // Each written line's card, as the report gives it: columns 1-67 of its line with the
    // carets in columns 1-40 blanked where it says so, the branch of the line it names,
    // its number, columns 76-80.
    std::string output;
    // Why the report does not fit the input or itself; empty when it does.
    std::string problem;
};

// Keeps, drops, rebranches and renumbers the cards of input as report says, checking on
// the way that the report has one row per input line, in order, and a summary that adds up.
replayed_report replay_report(std::string_view input, std::string_view report);

} // namespace reference_deck
