// SPDX-License-Identifier: MIT
// The built deck with standard output on its own input file: refused where the run would
// read back its own cards or overwrite cards not yet read, and run as before otherwise.
#include "deck_cards.hpp"
#include "deck_runner.hpp"
#include "reference_deck.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string mixed_lines_deck(int count)
{
    std::string deck;
    for (int i = 0; i < count; ++i)
        deck += mixed_line(i);
    return deck;
}

// How the shell would have opened the file for deck's standard streams.
enum class redirection {
    appended,          // deck <f >>f
    read_write,        // deck 0<>f 1>&0: one open file, read and written at the same offset
    from_start,        // deck <f 1<>f: written from its first byte, not truncated
    at_end,            // sh -c 'cat <&1 >/dev/null; exec deck' <f 1<>f: the output's offset at the end
    truncated,         // deck <f >f: the shell empties the file before deck starts
    appended_read_out, // { cat >/dev/null; deck; } <f >>f: the input's offset at the end
    read_write_at_end, // deck 0<>f 1>&0, the offset at the end
    piped_back,        // deck <f | cat >>f: the output comes back to the file by a way deck cannot see
};

// A looping fault could grow the file without end; the run is cut off well before.
constexpr std::size_t file_size_limit = std::size_t{16} << 20;
// Most bytes piped_back appends: an input that never ends stops there.
constexpr std::size_t piped_back_limit = std::size_t{12} << 20;

int open_checked(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        ADD_FAILURE() << "open " << path << ": " << std::strerror(errno);
    return fd;
}

struct streams {
    int in;
    int out;
    // For piped_back: the end of deck's output pipe that the file is appended from.
    int pipe_reader = -1;
};

// Opens the file as the redirection does: input first, as the shell reads the line.
streams open_streams(const std::string& path, redirection how)
{
    switch (how) {
    case redirection::appended:
        return {open_checked(path, O_RDONLY), open_checked(path, O_WRONLY | O_APPEND)};
    case redirection::read_write: {
        const int fd = open_checked(path, O_RDWR);
        return {fd, ::fcntl(fd, F_DUPFD_CLOEXEC, 3)};
    }
    case redirection::from_start:
        return {open_checked(path, O_RDONLY), open_checked(path, O_WRONLY)};
    case redirection::at_end: {
        const int in = open_checked(path, O_RDONLY);
        const int out = open_checked(path, O_WRONLY);
        if (::lseek(out, 0, SEEK_END) < 0)
            ADD_FAILURE() << "lseek: " << std::strerror(errno);
        return {in, out};
    }
    case redirection::truncated:
        return {open_checked(path, O_RDONLY), open_checked(path, O_WRONLY | O_TRUNC)};
    case redirection::appended_read_out: {
        const int in = open_checked(path, O_RDONLY);
        if (::lseek(in, 0, SEEK_END) < 0)
            ADD_FAILURE() << "lseek: " << std::strerror(errno);
        return {in, open_checked(path, O_WRONLY | O_APPEND)};
    }
    case redirection::read_write_at_end: {
        const int fd = open_checked(path, O_RDWR);
        if (::lseek(fd, 0, SEEK_END) < 0)
            ADD_FAILURE() << "lseek: " << std::strerror(errno);
        return {fd, ::fcntl(fd, F_DUPFD_CLOEXEC, 3)};
    }
    case redirection::piped_back: {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            ADD_FAILURE() << "pipe2: " << std::strerror(errno);
        return {open_checked(path, O_RDONLY), ends[1], ends[0]};
    }
    }
    return {-1, -1, -1};
}

// What cat >>path does with the other end of deck's output pipe, up to piped_back_limit.
void append_what_comes(int pipe_reader, const std::string& path)
{
    const int file = open_checked(path, O_WRONLY | O_APPEND);
    const std::size_t appended = read_all(pipe_reader, piped_back_limit,
                                          [file](std::string_view block) { return write_all(file, block); });
    EXPECT_LT(appended, piped_back_limit) << "deck read back its own output";
    ::close(file);
}

struct outcome {
    std::string file;
    std::string err;
    int wait_status = 0;
};

outcome run_on_own_file(const std::string& program, const std::vector<std::string>& argv,
                        const std::string& deck, redirection how)
{
    const int file = unlinked_temporary_file();
    const int err = unlinked_temporary_file();
    if (file < 0 || err < 0 || !write_all(file, deck)) {
        for (const int fd : {file, err})
            if (fd >= 0)
                ::close(fd);
        return {};
    }
    // Opened again by this name, each redirection gets an open file of its own, as from a shell.
    const std::string path = "/proc/self/fd/" + std::to_string(file);

    const auto [in, out, pipe_reader] = open_streams(path, how);
    const pid_t pid =
        start_child(argv, {.in = in, .out = out, .err = err}, {.file_size = file_size_limit}, program);
    if (pipe_reader >= 0) {
        ::close(out);
        append_what_comes(pipe_reader, path);
        ::close(pipe_reader);
    }
    outcome result;
    result.wait_status = wait_for(pid).wait_status;
    for (const int fd : {in, pipe_reader < 0 ? out : -1})
        if (fd >= 0)
            ::close(fd);
    result.file = file_contents(file);
    result.err = file_contents(err);
    ::close(file);
    ::close(err);
    return result;
}

struct same_file_row {
    std::string name;
    std::vector<std::string> argv;
    redirection how;
    std::string file_after;
    std::string err;
    int status;
    // Empty for the built deck.
    std::string program{};
};

TEST(DeckSameFile, TableOfRedirections)
{
    const deck_card C1 = ordinary("C1", "B001");
    const deck_card E1 = entry("E1", "X001");
    const deck_card C2 = ordinary("C2", "B002");
    const std::string deck = deck_of({C1, E1, C2});
    const std::string renumbered = output_of({own(C1), own(E1), own(C2)});
    const std::string refused = "deck: standard output is the input file\n";
    const std::string explain_refused = "deck-explain: standard output is the input file\n";

    const std::vector<same_file_row> rows = {
        {"deck <f >>f", {"deck"}, redirection::appended, deck, refused, 1},
        {"deck -s <f >>f", {"deck", "-s"}, redirection::appended, deck, refused, 1},
        {"deck 0<>f 1>&0", {"deck"}, redirection::read_write, deck, refused, 1},
        {"deck -s 0<>f 1>&0", {"deck", "-s"}, redirection::read_write, deck, refused, 1},
        {"deck <f 1<>f", {"deck"}, redirection::from_start, deck, refused, 1},
        // Written after the input, cards would be read back once the input is read.
        {"deck <f 1<>f, output at the end", {"deck"}, redirection::at_end, deck, refused, 1},
        {"deck -s <f 1<>f, output at the end", {"deck", "-s"}, redirection::at_end, deck, refused, 1},
        {"deck <f >f", {"deck"}, redirection::truncated, "", "", 0},
        {"deck -s <f >f", {"deck", "-s"}, redirection::truncated, "", "", 0},
        // With the input read to its end before deck starts there is nothing to read back:
        // an empty deck, and no cards.
        {"{ cat >/dev/null; deck; } <f >>f", {"deck"}, redirection::appended_read_out, deck, "", 0},
        {"{ cat >/dev/null; deck -s; } <f >>f", {"deck", "-s"}, redirection::appended_read_out, deck, "", 0},
        {"deck 0<>f 1>&0, the offset at the end", {"deck"}, redirection::read_write_at_end, deck, "", 0},
        // The usage text would land on the input as cards would.
        {"deck -x <f >>f", {"deck", "-x"}, redirection::appended, deck, refused, 1},
        {"deck s <f 1<>f", {"deck", "s"}, redirection::from_start, deck, refused, 1},
        {"deck -x 0<>f 1>&0", {"deck", "-x"}, redirection::read_write, deck, refused, 1},
        {"deck -x <f >f", {"deck", "-x"}, redirection::truncated, reference_deck::usage_text("deck"), "", 0},
        // deck-explain would read its own report back, or write over lines not yet read.
        {"deck-explain <f >>f",
         {"deck-explain"},
         redirection::appended,
         deck,
         explain_refused,
         1,
         DECK_EXPLAIN_BINARY},
        {"deck-explain -s 0<>f 1>&0",
         {"deck-explain", "-s"},
         redirection::read_write,
         deck,
         explain_refused,
         1,
         DECK_EXPLAIN_BINARY},
        {"deck-explain <f 1<>f",
         {"deck-explain"},
         redirection::from_start,
         deck,
         explain_refused,
         1,
         DECK_EXPLAIN_BINARY},
        {"deck-explain --help <f 1<>f",
         {"deck-explain", "--help"},
         redirection::from_start,
         deck,
         explain_refused,
         1,
         DECK_EXPLAIN_BINARY},
        {"deck-explain --version <f >>f",
         {"deck-explain", "--version"},
         redirection::appended,
         deck,
         explain_refused,
         1,
         DECK_EXPLAIN_BINARY},
    };
    for (const same_file_row& row : rows) {
        SCOPED_TRACE(row.name);
        const outcome result = run_on_own_file(row.program, row.argv, deck, row.how);
        EXPECT_TRUE(same_bytes(result.file, row.file_after)) << "the file after the run";
        EXPECT_EQ(result.err, row.err);
        EXPECT_TRUE(WIFEXITED(result.wait_status) && WEXITSTATUS(result.wait_status) == row.status)
            << "wait status " << result.wait_status;
    }
}

// One byte left to read is a deck, the offset one byte before the end is input left.
TEST(DeckSameFile, OneByteLeftIsInputLeft)
{
    const std::string refused = "deck: standard output is the input file\n";
    for (const std::string deck : {"x", "\n", "^"}) {
        for (const redirection how : {redirection::appended, redirection::read_write}) {
            SCOPED_TRACE("deck of \"" + deck +
                         (how == redirection::appended ? "\", deck <f >>f" : "\", deck 0<>f 1>&0"));
            const outcome result = run_on_own_file({}, {"deck"}, deck, how);
            EXPECT_TRUE(same_bytes(result.file, deck)) << "the file after the run";
            EXPECT_EQ(result.err, refused);
            EXPECT_TRUE(WIFEXITED(result.wait_status) && WEXITSTATUS(result.wait_status) == 1)
                << "wait status " << result.wait_status;
        }
    }
}

// A file on another file system that has the same inode number is another file: two tmpfs
// mounted afresh number their first files alike. They are mounted in a namespace of their own,
// where one is made.
TEST(DeckSameFile, SameInodeOnAnotherFileSystemIsAnotherFile)
{
    if (windows_programs)
        GTEST_SKIP() << "Wine gives files on two host file systems the same volume serial number, so a file "
                        "id alike is one file there; Windows numbers its volumes apart";
    const std::vector<std::string> unshare = {"unshare", "--user", "--map-root-user", "--mount"};
    {
        args probe = unshare;
        probe.emplace_back("true");
        const deck_outcome result = run_deck({.argv = probe, .program = "/usr/bin/unshare"});
        if (!result.exited_with(0))
            GTEST_SKIP() << "no mount namespace can be made here: " << result.err;
    }
    const std::string deck = mixed_lines_deck(2000);
    // Mounted on directories made for them and removed at the end: over /tmp, they would hide
    // a build made there.
    const std::string script =
        "d=$(mktemp -d) && mkdir \"$d/in\" \"$d/out\" || exit 126\n"
        "trap 'umount \"$d/in\" \"$d/out\"; rm -r \"$d\"' EXIT\n"
        "mount -t tmpfs none \"$d/in\" && mount -t tmpfs none \"$d/out\" &&\n"
        "cat >\"$d/in/f\" && : >\"$d/out/f\" || exit 126\n"
        "[ \"$(stat -c %i \"$d/in/f\")\" = \"$(stat -c %i \"$d/out/f\")\" ] || exit 77\n"
        "\"$@\" <\"$d/in/f\" >\"$d/out/f\"\n"
        "status=$?\n"
        "cat \"$d/out/f\"\n"
        "exit $status\n";
    for (const bool overlay_mode : {false, true}) {
        SCOPED_TRACE(overlay_mode ? "deck -s" : "deck");
        args words = unshare;
        for (const char* word : {"sh", "-c", script.c_str(), "sh"})
            words.emplace_back(word);
        const args command = command_words(overlay_mode ? args{"deck", "-s"} : args{"deck"});
        words.insert(words.end(), command.begin(), command.end());
        const deck_outcome result = run_deck({.argv = words, .input = deck, .program = "/usr/bin/unshare"});
        if (result.exited_with(77))
            GTEST_SKIP() << "the two tmpfs gave their first files different inode numbers";
        EXPECT_TRUE(result.exited_with(0)) << result.describe_status();
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(same_bytes(result.out, reference_deck::renumbered(deck, overlay_mode)));
    }
}

// Decks larger than a block of output, so that cards are written while input is left: a
// deck that read back its own cards would grow the file until the size limit stops it.
TEST(DeckSameFile, NeverReadsItsOwnCards)
{
    std::string deck;
    for (int i = 0; deck.size() < 1000000; ++i)
        deck += mixed_line(i);
    std::string large_deck;
    for (int i = 0; large_deck.size() < (std::size_t{4} << 20); ++i)
        large_deck += mixed_line(i);
    const std::string refused = "deck: standard output is the input file\n";
    struct row {
        std::string name;
        std::vector<std::string> argv;
        const std::string& deck;
        redirection how;
        std::string file_after;
        std::string err;
        int status;
    };
    const std::vector<row> rows = {
        {"sh -c 'cat <&1 >/dev/null; exec deck' <f 1<>f",
         {"deck"},
         deck,
         redirection::at_end,
         deck,
         refused,
         1},
        {"sh -c 'cat <&1 >/dev/null; exec deck -s' <f 1<>f",
         {"deck", "-s"},
         deck,
         redirection::at_end,
         deck,
         refused,
         1},
        // The cards come back to the end of the input file as deck reads it; the file is read
        // as far as it went when deck started.
        {"deck <f | cat >>f",
         {"deck"},
         large_deck,
         redirection::piped_back,
         large_deck + reference_deck::renumbered(large_deck, false),
         "",
         0},
        {"deck -s <f | cat >>f",
         {"deck", "-s"},
         large_deck,
         redirection::piped_back,
         large_deck + reference_deck::renumbered(large_deck, true),
         "",
         0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const outcome result = run_on_own_file({}, r.argv, r.deck, r.how);
        EXPECT_TRUE(same_bytes(result.file, r.file_after)) << "the file after the run";
        EXPECT_EQ(result.err, r.err);
        EXPECT_TRUE(WIFEXITED(result.wait_status) && WEXITSTATUS(result.wait_status) == r.status)
            << "wait status " << result.wait_status;
    }
}

} // namespace
