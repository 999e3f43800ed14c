// Runs the built deck as a child process with a chosen argument list, input and output.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class input_kind {
    file,      // the bytes, from a regular file
    pipe,      // the bytes, already written into a pipe whose writer has closed
    dev_null,  // /dev/null: end of input at once
    directory, // a directory: every read fails
    failing,   // the bytes, then a read that fails with EIO
};

enum class output_kind {
    file,        // captured
    dev_full,    // every write fails with ENOSPC
    closed,      // descriptor 1 not open
    broken_pipe, // a pipe whose reader has gone
};

struct deck_invocation {
    // The whole argument list, argument 0 included; nullopt passes an empty list.
    std::optional<std::vector<std::string>> argv;
    std::string input;
    input_kind input_as = input_kind::file;
    output_kind output_to = output_kind::file;
};

struct deck_outcome {
    std::string out;
    std::string err;
    int wait_status = 0;
    // For pipe input: the bytes the child left unread.
    std::string input_left;
    // Peak resident set of the child, in KiB.
    long peak_rss_kib = 0;

    bool exited_with(int code) const;
    std::string describe_status() const;
};

deck_outcome run_deck(const deck_invocation& invocation);

// Lower level, for runs that stream their input: starts deck with the given descriptors
// as its standard streams (-1 leaves that stream closed) and returns its process id.
int start_deck(const std::optional<std::vector<std::string>>& argv, int stdin_fd, int stdout_fd,
               int stderr_fd);
// Waits for the child and fills wait_status and peak_rss_kib.
void wait_for_deck(int pid, deck_outcome& outcome);

// An unlinked temporary file, open for reading and writing; the caller closes it.
int temporary_file();
// All bytes of a file from offset 0.
std::string file_contents(int fd);
void write_all(int fd, std::string_view bytes);
