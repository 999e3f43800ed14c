// SPDX-License-Identifier: MIT
// Whether standard output would write over the input deck before it is read.
#pragma once

namespace deck {

// True when in is a regular file and out is that same file, open for appending or at an
// offset before the file's end: deck would then read back its own cards, or overwrite
// cards it has not read yet. A failed query answers false, leaving the run as it was.
bool output_overwrites_input(int in_fd, int out_fd) noexcept;

} // namespace deck
