// SPDX-License-Identifier: MIT
// How deck, deck-explain and the benchmark's reader runner start and end a run over the
// standard streams.
#pragma once

#include "input.hpp"
#include "output.hpp"

namespace deck {

struct run_streams {
    input_stream& in;
    output_stream& out;
};

// Starts the run of program, the name its messages give: the standard streams, a block each,
// in static storage rather than in main's frame, as the programs may run on a small stack.
// They carry bytes as they are, and pipes on them get large buffers, so that deck and the
// programs beside it in a pipeline trade large blocks, and sleep and wake less often.
run_streams start_run(const char* program) noexcept;

// Whether standard output is the input file with bytes left to read, where the run would
// overwrite cards it has not read yet or read back its own; if so, says so on standard error.
// A failed query answers no, leaving the run as it was.
bool output_is_input() noexcept;

// Ends the run: standard output flushed and closed, and each failure to read the input or to
// write the output reported on standard error as "program: what: reason". The status given,
// or the failure status if either failed.
int end_run(int status) noexcept;

} // namespace deck
