// SPDX-License-Identifier: MIT
// How deck, deck-explain and the benchmark's reader runner start and end a run: the standard
// streams, standard output finished, failures reported.
#pragma once

#include "input.hpp"
#include "output.hpp"

namespace deck {

struct run_streams {
    input_stream& in;
    output_stream& out;
};

// Standard input and output, a block each, carrying bytes as they are (no line-end
// translation): in static storage rather than in main's frame, as the programs may run on a
// small stack. Called before anything is read or written.
run_streams standard_streams() noexcept;

// Ends the run: out, standard output, flushed and closed, and each failure to read in or to
// write out reported on standard error as "program: what: reason". Returns status, or the
// failure status if either failed.
int end_run(const char* program, const input_stream& in, output_stream& out, int status) noexcept;

} // namespace deck
