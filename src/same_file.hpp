// SPDX-License-Identifier: MIT
// Whether standard output would write over the input deck before it is read.
#pragma once

#include "system.hpp"

namespace deck {

// True when in is a regular file with bytes left after its offset and out is that same file:
// deck would then overwrite cards it has not read yet, or read back its own. A failed query
// answers false, leaving the run as it was.
bool output_overwrites_input(os::descriptor in_fd, os::descriptor out_fd) noexcept;

} // namespace deck
