// SPDX-License-Identifier: MIT
// How deck and deck-explain end a run: standard output finished, failures reported.
#pragma once

#include "stream.hpp"

namespace deck {

// Flushes out, standard output, and closes it; false when output was lost, the last block
// included (disk full).
bool finish_output(output_stream& out) noexcept;

// Writes "program: what: reason" on standard error and gives the failure status.
int report_failure(const char* program, const char* what, int error) noexcept;

} // namespace deck
