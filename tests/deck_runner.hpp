// SPDX-License-Identifier: MIT
// Runs the built deck as a child process with a chosen argument list, input and output,
// and checks what it gives against a row of a table.
#pragma once

#include "child_deck.hpp"

#include <gmock/gmock.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class input_kind {
    file,      // the bytes, from a regular file
    pipe,      // the bytes, already written into a pipe whose writer has closed
    streamed,  // a pipe that write_input fills while deck reads it, then closes
    dev_null,  // /dev/null: end of input at once
    directory, // a directory: every read fails
    failing,   // the bytes, then a read that fails with EIO
};

enum class output_kind {
    file,        // captured
    pipe,        // captured through a pipe, which deck must wait on when the test reads slowly
    dev_full,    // every write fails with ENOSPC
    closed,      // descriptor 1 not open
    broken_pipe, // a pipe whose reader has gone
};

struct deck_invocation {
    // The whole argument list, argument 0 included; nullopt passes an empty list.
    std::optional<args> argv{};
    std::string input{};
    input_kind input_as = input_kind::file;
    output_kind output_to = output_kind::file;
    // For streamed input: writes the input into the pipe it is given.
    std::function<void(int fd)> write_input{};
    // For file input: the offset deck finds the file at.
    std::size_t input_offset = 0;
    // For pipe output: called with the input descriptor once the first output has come, while
    // deck waits for the test to read the rest.
    std::function<void(int input_fd)> on_first_output{};
    // child_limits::file_size and child_limits::stack for deck; file_size_limit also bounds
    // what pipe output the test takes.
    std::size_t file_size_limit = default_file_size_limit;
    std::optional<std::size_t> stack_limit{};
    // The program to run; empty runs the built deck.
    std::string program{};
};

// How the child ended, and what it wrote and left.
struct deck_outcome : deck_end {
    std::string out;
    std::string err;
    // For pipe input: the bytes the child left unread.
    std::string input_left;
    // For file input: the offset deck left the file at.
    long long input_offset_after = -1;
};

deck_outcome run_deck(const deck_invocation& invocation);

// Whether a child reading this process's /proc/self/mem finds the bytes this process sees at
// the same address. Not so under qemu-user for 32-bit targets, which maps the target's memory
// elsewhere in its own; input_kind::failing needs it.
bool parent_memory_readable();
// Why a test with input_kind::failing is skipped where parent_memory_readable() is false.
inline constexpr std::string_view parent_memory_unreadable =
    "input read from this process's memory needs /proc/self/mem to show it at the addresses the "
    "process sees, which an emulator mapping the memory elsewhere does not";

// Writes all of bytes to fd; false, with the test failed, when a write fails.
bool write_all(int fd, std::string_view bytes);

// A writer for streamed input that hands deck bytes piece_size at a time, pausing after
// each piece so that every read of deck finds only that piece waiting.
std::function<void(int fd)> in_pieces(std::string bytes, std::size_t piece_size,
                                      std::chrono::microseconds pause);

// One row of a table of runs: the invocation and what it must give.
struct run_row {
    std::string name;
    deck_invocation run{};
    // Standard output, byte for byte (empty unless output_kind::file).
    std::string out{};
    int status = 0;
    ::testing::Matcher<const std::string&> err = ::testing::IsEmpty();
    // For pipe input: what deck must leave unread.
    std::optional<std::string> input_left{};
};

// Runs the row's invocation and checks everything the row expects, under the row's name.
void expect_run(const run_row& row);

// The one line deck writes on standard error when what fails: "deck: what: reason";
// another program's name in place of deck's for its own diagnostics.
::testing::Matcher<const std::string&> diagnostic(std::string_view what, std::string_view program = "deck");
