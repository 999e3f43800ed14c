// SPDX-License-Identifier: MIT
// The built deck started as a child process, the one way every test starts it: under the
// emulator when the build names one, held to limits that keep a looping fault from filling
// the disk. Also the look at a running child, and the temporary files the tests hand it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

using args = std::vector<std::string>;

// Far above the largest output of any test (about 21 MB), far below a full disk.
inline constexpr std::size_t default_file_size_limit = std::size_t{64} << 20;

// What the child is held to, set in it before it starts its program; it writes no core file
// either, which a fault could otherwise fill the disk with.
struct child_limits {
    // The most it may write to a file (its output, its diagnostics): a write past it kills it
    // with SIGXFSZ, so that a looping fault fails the test instead of filling the disk.
    std::size_t file_size = default_file_size_limit;
    // The stack it starts with, in bytes, as a shell's ulimit -s sets it; nullopt keeps this
    // process's.
    std::optional<std::size_t> stack{};
};

// A child's standard streams: descriptors above 2, closed_stream for a stream left closed, or
// the stream's own number for the test's own (its standard error, say).
inline constexpr int closed_stream = -1;
struct child_streams {
    int in = closed_stream;
    int out = closed_stream;
    int err = STDERR_FILENO;
};

// Starts program (the built deck when empty) with the whole argument list argv (argument 0
// included; nullopt passes an empty list), on streams, held to limits; returns its process id,
// or -1 with the test failed. Under an emulator, the emulator runs the program. SIGPIPE,
// SIGBUS and SIGXFSZ start at their default actions, as from a shell; the signal mask is this
// thread's. The descriptors stay open in the test.
pid_t start_child(const std::optional<args>& argv, const child_streams& streams,
                  const child_limits& limits = {}, const std::string& program = {});

// The words that run program (the built deck when empty) with argv's arguments after argument
// 0, the emulator's first when there is one: for a test that starts deck through another
// program, as in sh -c 'SCRIPT; exec "$@"' sh WORDS... (natively, deck gets its path as argument 0).
args command_words(const std::optional<args>& argv, const std::string& program = {});

// The built deck on in and out, its standard error the test's.
inline pid_t start_deck_on(const std::optional<args>& argv, int in, int out,
                           std::size_t file_size_limit = default_file_size_limit)
{
    return start_child(argv, {.in = in, .out = out}, {.file_size = file_size_limit});
}

struct deck_end {
    int wait_status = -1;
    // ru_maxrss: the peak resident set /usr/bin/time shows, in KiB.
    long peak_rss_kib = 0;

    bool exited_with(int code) const;
    // "exit status N", "killed by signal NAME", or the raw wait status.
    std::string describe_status() const;
};
// Waits for the child started by start_child; a pid below 0 gives wait_status -1.
deck_end wait_for(pid_t pid);

// Whether the built deck runs under an emulator, whose own memory counts in its resident set.
bool deck_is_emulated();

// Whether the programs under test are Windows programs, run under Wine: they meet no signal
// (a closed pipe downstream is a failed write), set no pipe's size and map no file.
#ifdef DECK_TESTS_ON_WINDOWS
inline constexpr bool windows_programs = true;
#else
inline constexpr bool windows_programs = false;
#endif

// Whether the programs under test are WASI modules, run under Node.js: they meet no signal
// either, map no file and set no pipe's size, and Node opens /dev/null on a standard stream
// that the process got closed.
#ifdef DECK_TESTS_ON_WASI
inline constexpr bool wasi_programs = true;
#else
inline constexpr bool wasi_programs = false;
#endif

// A field of /proc/pid/status in KiB (VmHWM, RssAnon, ...), or -1 when it cannot be read.
long status_kib(pid_t pid, std::string_view field);

// Waits until the process sleeps (in a write to a full pipe, say); false if it ends first
// or does not sleep within some seconds.
bool wait_until_asleep(pid_t pid);

// A new empty file in TMPDIR (/tmp when unset), open for reading and writing, closed on exec,
// and already unlinked, so that no test leaves one behind; -1 with the test failed. Opened
// again by "/proc/self/fd/N", it is opened anew, as a shell opens a file by its name.
int unlinked_temporary_file();

// Whether the temporary files lie in memory (on tmpfs, as a memfd does), where deck reads a
// file with read() and maps none of it.
bool temporary_files_in_memory();

// What a reader does with each block it reads: false stops the reading after that block.
using block_taker = std::function<bool(std::string_view block)>;

// Reads fd from its offset until its end, handing each block to take as it comes, and gives
// the count of bytes read. More than limit bytes fail the test and stop the reading, so that a
// writer that never ends meets a reader gone instead of filling memory; a failed read fails
// the test too.
std::size_t read_all(int fd, std::size_t limit, const block_taker& take);
// The bytes of fd from its offset to its end, at most limit of them.
std::string read_all(int fd, std::size_t limit);

// All bytes of the file open at fd, from offset 0 whatever its offset, which it leaves as it
// is; more than default_file_size_limit fail the test.
std::string file_contents(int fd);
