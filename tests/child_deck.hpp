// SPDX-License-Identifier: MIT
// The built deck started on descriptors a test opened itself, for the tests that watch it
// while it runs or hand it a file they made in their own way.
#pragma once

#include "deck_runner.hpp"

#include <optional>
#include <string_view>
#include <sys/types.h>

// Starts deck (argv as deck_invocation takes it) with in and out as its standard input and
// output (standard error stays the test's), no core file, and writes to files bounded by
// file_size_limit. The descriptors stay open in the test.
pid_t start_deck_on(const std::optional<args>& argv, int in, int out,
                    std::size_t file_size_limit = default_file_size_limit);

struct deck_end {
    int wait_status = -1;
    // ru_maxrss: the peak resident set /usr/bin/time shows, in KiB.
    long peak_rss_kib = 0;
};
deck_end wait_for(pid_t pid);

// A field of /proc/pid/status in KiB (VmHWM, RssAnon, ...), or -1 when it cannot be read.
long status_kib(pid_t pid, std::string_view field);

// Waits until the process sleeps (in a write to a full pipe, say); false if it ends first
// or does not sleep within some seconds.
bool wait_until_asleep(pid_t pid);

// A temporary file in TMPDIR, already unlinked, open for reading and writing.
int unlinked_temporary_file();
