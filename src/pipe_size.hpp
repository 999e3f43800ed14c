// SPDX-License-Identifier: MIT
// Large pipe buffers for the standard streams.
#pragma once

#include "system.hpp"

namespace deck {

// Asks for a buffer of 1 MiB when fd is a pipe, so that deck and the programs beside it in
// a pipeline trade large blocks, and sleep and wake less often; nothing happens otherwise,
// or when the system refuses.
void enlarge_pipe(os::descriptor fd) noexcept;

} // namespace deck
