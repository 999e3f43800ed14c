// SPDX-License-Identifier: MIT
// The built deck on each kind of standard input: pipes it enlarges, files it maps.
#include "child_deck.hpp"
#include "deck_cards.hpp"
#include "deck_runner.hpp"
#include "mapped_input.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Larger than two of the windows deck maps at a time (2 MiB), so that lines cross from one to
// the next.
constexpr std::size_t several_windows = std::size_t{5} << 20;

std::string mixed_lines(std::size_t size)
{
    std::string deck;
    for (int i = 0; deck.size() < size; ++i)
        deck += mixed_line(i);
    return deck;
}

// Whether the process has a mapping of the file open at fd.
bool maps_file(pid_t pid, int fd)
{
    struct stat file {};
    if (::fstat(fd, &file) != 0)
        return false;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    // address, permissions, offset, device, inode, path
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string address, permissions, offset, device;
        unsigned long long inode = 0;
        if (fields >> address >> permissions >> offset >> device >> inode && inode == file.st_ino)
            return true;
    }
    return false;
}

TEST(DeckInput, EnlargesAnInputPipe)
{
    if (windows_programs)
        GTEST_SKIP() << "a pipe on Windows gets its buffer from the process that makes it";
    if (wasi_programs)
        GTEST_SKIP() << "WASI has no pipe sizes";
    constexpr int wanted = 1 << 20;
    int seen = 0;
    const deck_outcome result =
        run_deck({.argv = args{"deck"}, .input_as = input_kind::streamed, .write_input = [&seen](int fd) {
                      write_all(fd, card("ONE"));
                      // deck waits for the end of its input, so it is still running; it asks
                      // at start-up, which may come after this first look.
                      for (int looks = 0; looks < 5000 && seen < wanted; ++looks) {
                          seen = ::fcntl(fd, F_GETPIPE_SZ);
                          if (seen < wanted)
                              std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      }
                  }});
    EXPECT_TRUE(result.exited_with(0)) << result.describe_status();
    EXPECT_TRUE(same_bytes(result.out, out("ONE", "    ", 1)));
    EXPECT_EQ(seen, wanted);
}

// A file is read from its offset to its end, whichever window each byte falls in, and left
// at its end as read() leaves it.
TEST(DeckInput, FileFromItsOffsetToItsEnd)
{
    const std::string mixed = mixed_lines(several_windows);
    // A line longer than a window (2.5 MiB and a few bytes), starting and ending in the middle of one.
    const std::string long_line = card("LONG") + std::string((std::size_t{5} << 19) + 7, 'x') + "\n";
    const std::string long_deck = card("FIRST") + long_line + card("LAST");
    struct row {
        std::string name;
        std::string deck;
        std::size_t offset;
    };
    const std::vector<row> rows = {
        {"several windows", mixed, 0},
        {"from an offset inside a page", mixed, 5000},
        {"from an offset inside a line, on a page boundary", mixed, 4096},
        {"from the last byte", mixed, mixed.size() - 1},
        {"a line longer than a window", long_deck, 0},
        {"one card", card("ONLY"), 0},
    };
    for (const row& r : rows) {
        for (const bool overlay_mode : {false, true}) {
            SCOPED_TRACE(r.name + (overlay_mode ? ", overlay mode" : ""));
            const deck_outcome result = run_deck({.argv = overlay_mode ? args{"deck", "-s"} : args{"deck"},
                                                  .input = r.deck,
                                                  .input_offset = r.offset});
            EXPECT_TRUE(result.exited_with(0)) << result.describe_status();
            EXPECT_EQ(result.err, "");
            EXPECT_TRUE(same_bytes(result.out, reference_deck::renumbered(
                                                   std::string_view(r.deck).substr(r.offset), overlay_mode)));
            EXPECT_EQ(result.input_offset_after, static_cast<long long>(r.deck.size()));
        }
    }
}

// How deck comes to read the file it is given, and what the parent leaves it.
enum class reading {
    mapped,             // a file on disk, mapped
    mapped_bus_blocked, // the same, started with SIGBUS blocked, as a parent may leave it
    by_read,            // a file with a hole at its end, read with read()
};

// The invocation of argv (program, or the built deck) that starts it under sh, after script.
deck_invocation under_shell(const std::string& script, const args& argv, const std::string& program = {})
{
    args words{"sh", "-c", script + "\nexec \"$@\"", "sh"};
    const args command = command_words(argv, program);
    words.insert(words.end(), command.begin(), command.end());
    return {.argv = words, .program = "/bin/sh"};
}

// A standard input that is not open fails the first read: never an empty deck and status 0.
TEST(DeckInput, ClosedStandardInputFailsTheRead)
{
    if (deck_is_emulated())
        GTEST_SKIP() << "the emulator opens files of its own, and the first takes descriptor 0";
    const std::vector<std::pair<args, std::string>> programs = {
        {{"deck"}, ""},
        {{"deck", "-s"}, ""},
        {{"deck-explain"}, DECK_EXPLAIN_BINARY},
        {{"deck-explain", "-s"}, DECK_EXPLAIN_BINARY},
    };
    for (const auto& [argv, path] : programs) {
        SCOPED_TRACE(argv.front() + (argv.size() > 1 ? " -s <&-" : " <&-"));
        const deck_outcome result = run_deck(under_shell("exec <&-", argv, path));
        EXPECT_TRUE(result.exited_with(1)) << result.describe_status();
        EXPECT_THAT(result.err, diagnostic("reading standard input", argv.front()));
        // deck-explain's report has begun with its heading.
        if (path.empty()) {
            EXPECT_EQ(result.out, "");
        }
    }
}

// A file that loses its tail while deck reads it is a failed read, as a read() that failed
// there would be, however deck reads it: the cards before the line the loss begins in are
// written, but for the one held when the failure showed.
TEST(DeckInput, FileTruncatedWhileReadFailsTheRead)
{
    // Lines of one length, 12 MiB in all.
    std::string deck;
    for (int i = 1; deck.size() < (std::size_t{12} << 20); ++i)
        deck += card(label("CARD ", i));
    // deck cannot have read past the first 2 MiB when the test truncates its input: it has
    // written no more than what fills its output buffer (256 KiB), the pipe it writes to (1 MiB at
    // most) and the one read of the test.
    const std::vector<std::pair<std::string, std::size_t>> cuts = {
        {"to a page boundary inside a line", std::size_t{8} << 20},
        {"inside a page, at a line start", std::size_t{81} * 60000},
        {"inside the last page", deck.size() - 30},
    };
    struct program {
        std::string name;
        args argv;
        std::string path;
    };
    const std::vector<program> programs = {
        {"deck", {"deck"}, ""},
        {"deck -s", {"deck", "-s"}, ""},
        {"deck-explain", {"deck-explain"}, DECK_EXPLAIN_BINARY},
    };
    for (const reading how : {reading::mapped, reading::mapped_bus_blocked, reading::by_read}) {
        if (how != reading::by_read && windows_programs) {
            std::cout << "skipped: a mapped file that shrinks; deck maps no window of a file on Windows, "
                         "where it reads the file in blocks\n";
            continue;
        }
        if (how != reading::by_read && deck_is_emulated()) {
            // qemu-user does not deliver the bus error of a mapped file that shrank as the kernel
            // does: under qemu-s390x deck's handler never runs, under qemu-arm the retried load
            // never ends.
            std::cout << "skipped: a mapped file that shrinks, under an emulator\n";
            continue;
        }
        for (const auto& [cut_name, cut_size] : cuts) {
            // A copy: a structured binding cannot be captured.
            const std::size_t size = cut_size;
            const std::size_t lines_kept =
                static_cast<std::size_t>(std::count(deck.begin(), deck.begin() + size, '\n'));
            // The last of them is the card held when the failure showed.
            const std::string cards_written = deck.substr(0, (lines_kept - 1) * card("CARD").size());
            for (const program& run : programs) {
                SCOPED_TRACE(run.name + ", " + cut_name +
                             (how == reading::by_read              ? ", read()"
                              : how == reading::mapped_bus_blocked ? ", mapped, SIGBUS blocked"
                                                                   : ", mapped"));
                deck_invocation invocation =
                    how == reading::by_read ? under_shell("truncate -s +65536 /dev/stdin", run.argv, run.path)
                                            : deck_invocation{.argv = run.argv, .program = run.path};
                invocation.input = deck;
                invocation.output_to = output_kind::pipe;
                invocation.on_first_output = [size](int fd) {
                    if (::ftruncate(fd, static_cast<off_t>(size)) != 0)
                        ADD_FAILURE() << "ftruncate: " << std::strerror(errno);
                };
                // The child inherits the mask through fork and exec.
                sigset_t bus_error;
                sigset_t before;
                sigemptyset(&bus_error);
                sigaddset(&bus_error, SIGBUS);
                ASSERT_EQ(::pthread_sigmask(how == reading::mapped_bus_blocked ? SIG_BLOCK : SIG_UNBLOCK,
                                            &bus_error, &before),
                          0);
                const deck_outcome result = run_deck(invocation);
                ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, &before, nullptr), 0);
                EXPECT_TRUE(result.exited_with(1)) << result.describe_status();
                EXPECT_EQ(result.err, run.argv.front() + ": reading standard input: Input/output error\n");
                if (run.path.empty()) {
                    EXPECT_TRUE(same_bytes(result.out,
                                           reference_deck::renumbered(cards_written, run.argv.size() > 1)));
                }
            }
        }
    }
}

// Reading a file leaves it holding what it held: a hole of a file in memory (a memfd, as a
// file on tmpfs) stays a hole, as it would for read(), rather than getting a page of its own
// for every page of it a mapping touched.
TEST(DeckInput, SparseFileInMemoryKeepsItsHoles)
{
    constexpr std::size_t hole = std::size_t{64} << 20;
    struct row {
        std::string name;
        std::string head;
    };
    const std::vector<row> rows = {
        {"a hole after the first card", card("FIRST")},
        {"a hole at its start", ""},
    };
    std::string tail = "\n";
    tail += card("LAST");
    for (const row& r : rows) {
        const int file = ::memfd_create("deck-sparse", MFD_CLOEXEC);
        ASSERT_GE(file, 0) << "memfd_create: " << std::strerror(errno);
        ASSERT_TRUE(write_all(file, r.head));
        ASSERT_EQ(::pwrite(file, tail.data(), tail.size(), static_cast<off_t>(r.head.size() + hole)),
                  static_cast<ssize_t>(tail.size()));
        struct stat before {};
        ASSERT_EQ(::fstat(file, &before), 0);
        // The hole is a line of NULs: one card of 80 of them.
        const std::string deck = r.head + std::string(hole, '\0') + tail;
        for (const bool overlay_mode : {false, true}) {
            SCOPED_TRACE(r.name + (overlay_mode ? ", deck -s" : ", deck"));
            ASSERT_EQ(::lseek(file, 0, SEEK_SET), 0);
            const int output = unlinked_temporary_file();
            const pid_t pid = start_deck_on(overlay_mode ? args{"deck", "-s"} : args{"deck"}, file, output);
            const deck_end end = wait_for(pid);
            EXPECT_TRUE(end.exited_with(0)) << end.describe_status();
            const std::string out = file_contents(output);
            ::close(output);
            EXPECT_TRUE(same_bytes(out, reference_deck::renumbered(deck, overlay_mode)));
            struct stat after {};
            ASSERT_EQ(::fstat(file, &after), 0);
            EXPECT_EQ(after.st_blocks, before.st_blocks)
                << "blocks of the file before and after deck read it";
        }
        ::close(file);
    }
}

// Nor does a hole punched in a file in memory while deck reads it get memory again.
TEST(DeckInput, HolePunchedInAFileInMemoryDuringTheRunStaysAHole)
{
    constexpr std::size_t hole_start = std::size_t{12} << 20;
    constexpr std::size_t hole_length = std::size_t{8} << 20;
    std::string deck;
    for (int i = 1; deck.size() < (std::size_t{24} << 20); ++i)
        deck += card(label("CARD ", i));
    std::string punched = deck;
    punched.replace(hole_start, hole_length, hole_length, '\0');
    const int file = ::memfd_create("deck-punched", MFD_CLOEXEC);
    ASSERT_GE(file, 0) << "memfd_create: " << std::strerror(errno);
    for (const bool overlay_mode : {false, true}) {
        SCOPED_TRACE(overlay_mode ? "deck -s" : "deck");
        ASSERT_EQ(::pwrite(file, deck.data(), deck.size(), 0), static_cast<ssize_t>(deck.size()));
        ASSERT_EQ(::lseek(file, 0, SEEK_SET), 0);
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        const pid_t pid = start_deck_on(overlay_mode ? args{"deck", "-s"} : args{"deck"}, file, ends[1]);
        ::close(ends[1]);
        // deck is stopped in a write to the full pipe, some MiB before the hole.
        std::string out(65536, '\0');
        const ssize_t first = ::read(ends[0], out.data(), out.size());
        out.resize(static_cast<std::size_t>(std::max<ssize_t>(first, 0)));
        EXPECT_TRUE(wait_until_asleep(pid));
        ASSERT_EQ(::fallocate(file, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                              static_cast<off_t>(hole_start), static_cast<off_t>(hole_length)),
                  0)
            << std::strerror(errno);
        struct stat before {};
        ASSERT_EQ(::fstat(file, &before), 0);
        out += read_all(ends[0], default_file_size_limit);
        ::close(ends[0]);
        const deck_end end = wait_for(pid);
        EXPECT_TRUE(end.exited_with(0)) << end.describe_status();
        EXPECT_TRUE(same_bytes(out, reference_deck::renumbered(punched, overlay_mode)));
        struct stat after {};
        ASSERT_EQ(::fstat(file, &after), 0);
        EXPECT_EQ(after.st_blocks, before.st_blocks)
            << "blocks of the file after the hole was punched, and at the end";
    }
    ::close(file);
}

// A mapping refused in the middle of a file (here by a full address space) hands over to
// read() from the byte after the last one mapped, with the bytes of the line in hand kept:
// the cards come out as from the file read whole, and what was added to the file since deck
// started is not read.
TEST(DeckInput, MappingRefusedInTheMiddleHandsOverToRead)
{
    if (windows_programs)
        GTEST_SKIP() << "deck maps no window of a file on Windows, where it reads the file in blocks";
    if (wasi_programs)
        GTEST_SKIP() << "WASI maps no file: deck reads it in blocks";
    if (deck_is_emulated())
        GTEST_SKIP() << "the limit would fall on the emulator's address space, not deck's";
    constexpr auto window = static_cast<off_t>(deck::default_window_size);
    const int file = unlinked_temporary_file();
    ASSERT_GE(file, 0);
    if (temporary_files_in_memory())
        GTEST_SKIP() << "TMPDIR lies on tmpfs, where deck reads with read() and maps nothing";
    const std::string deck = mixed_lines(5 * deck::default_window_size);
    const std::string added = card("ADDED");
    for (const bool overlay_mode : {false, true}) {
        SCOPED_TRACE(overlay_mode ? "deck -s" : "deck");
        ASSERT_EQ(::ftruncate(file, 0), 0);
        ASSERT_EQ(::pwrite(file, deck.data(), deck.size(), 0), static_cast<ssize_t>(deck.size()));
        ASSERT_EQ(::lseek(file, 0, SEEK_SET), 0);
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        const pid_t pid = start_deck_on(overlay_mode ? args{"deck", "-s"} : args{"deck"}, file, ends[1]);
        ::close(ends[1]);
        std::string out(65536, '\0');
        const ssize_t first = ::read(ends[0], out.data(), out.size());
        out.resize(static_cast<std::size_t>(std::max<ssize_t>(first, 0)));
        // Stopped in a write to the full pipe, in the first window: mapped, the offset at its end.
        EXPECT_TRUE(wait_until_asleep(pid));
        EXPECT_TRUE(maps_file(pid, file));
        EXPECT_EQ(::lseek(file, 0, SEEK_CUR), window);
        // Room for less than the next window beside this one.
        struct rlimit unlimited {};
        ASSERT_EQ(::prlimit(pid, RLIMIT_AS, nullptr, &unlimited), 0);
        const long size_kib = status_kib(pid, "VmSize");
        ASSERT_GT(size_kib, 0);
        const struct rlimit full = {static_cast<rlim_t>(size_kib) * 1024 + static_cast<rlim_t>(window / 2),
                                    unlimited.rlim_max};
        ASSERT_EQ(::prlimit(pid, RLIMIT_AS, &full, nullptr), 0) << std::strerror(errno);
        ASSERT_EQ(::pwrite(file, added.data(), added.size(), static_cast<off_t>(deck.size())),
                  static_cast<ssize_t>(added.size()));
        // Until deck reads on past the first window.
        read_all(ends[0], default_file_size_limit, [&](std::string_view block) {
            out += block;
            return ::lseek(file, 0, SEEK_CUR) == window;
        });
        const off_t moved = ::lseek(file, 0, SEEK_CUR);
        EXPECT_TRUE(moved > window && moved < 2 * window) << "offset " << moved << ": read() took over";
        EXPECT_FALSE(maps_file(pid, file));
        ASSERT_EQ(::prlimit(pid, RLIMIT_AS, &unlimited, nullptr), 0);
        out += read_all(ends[0], default_file_size_limit);
        ::close(ends[0]);
        const deck_end end = wait_for(pid);
        EXPECT_TRUE(end.exited_with(0)) << end.describe_status();
        EXPECT_TRUE(same_bytes(out, reference_deck::renumbered(deck, overlay_mode)));
    }
    ::close(file);
}

// deck <f | cat >>f: the cards that come back to the end of the file are no input, however
// deck reads it.
TEST(DeckInput, ReadsNoneOfWhatComesBackToItsInput)
{
    constexpr std::size_t part = std::size_t{2} << 20;
    const std::string head = mixed_lines(part);
    const std::string tail = mixed_lines(part);
    struct row {
        std::string name;
        int file;
        std::size_t hole;
    };
    const std::vector<row> rows = {
        {"a file, mapped", unlinked_temporary_file(), 0},
        {"a file with a hole, read with read()", unlinked_temporary_file(), std::size_t{1} << 20},
        {"a file in memory, read with read()", ::memfd_create("deck-back", MFD_CLOEXEC), 0},
    };
    for (const row& r : rows) {
        ASSERT_GE(r.file, 0);
        const std::string deck = head + std::string(r.hole, '\0') + tail;
        for (const bool overlay_mode : {false, true}) {
            SCOPED_TRACE(r.name + (overlay_mode ? ", deck -s" : ", deck"));
            ASSERT_EQ(::ftruncate(r.file, 0), 0);
            ASSERT_EQ(::pwrite(r.file, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
            ASSERT_EQ(::pwrite(r.file, tail.data(), tail.size(), static_cast<off_t>(head.size() + r.hole)),
                      static_cast<ssize_t>(tail.size()));
            ASSERT_EQ(::lseek(r.file, 0, SEEK_SET), 0);
            // The file opened again, as cat >>f opens it.
            const int appender =
                ::open(("/proc/self/fd/" + std::to_string(r.file)).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            ASSERT_GE(appender, 0) << std::strerror(errno);
            int ends[2];
            ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
            const pid_t pid =
                start_deck_on(overlay_mode ? args{"deck", "-s"} : args{"deck"}, r.file, ends[1]);
            ::close(ends[1]);
            // A deck that read its own cards would go on without end: stop well past the deck.
            const std::size_t limit = 3 * deck.size();
            const std::size_t appended = read_all(
                ends[0], limit, [appender](std::string_view block) { return write_all(appender, block); });
            ::close(ends[0]);
            ::close(appender);
            const deck_end end = wait_for(pid);
            EXPECT_LT(appended, limit) << "deck read back its own output";
            EXPECT_TRUE(end.exited_with(0)) << end.describe_status();
            EXPECT_TRUE(
                same_bytes(file_contents(r.file), deck + reference_deck::renumbered(deck, overlay_mode)));
        }
        ::close(r.file);
    }
}

// A bus error deck did not cause, sent while it reads a mapped file, ends it as it would any
// program: the guard over the window does not take it for the file shrinking.
TEST(DeckInput, BusErrorSentWhileReadingAFileEndsDeck)
{
    if (windows_programs)
        GTEST_SKIP() << "Windows has no signals, and deck maps no window there";
    if (wasi_programs)
        GTEST_SKIP() << "WASI has no signals, and deck maps no window there";
    if (deck_is_emulated())
        GTEST_SKIP() << "the signal would reach the emulator, not deck";
    const int file = unlinked_temporary_file();
    ASSERT_GE(file, 0);
    ASSERT_TRUE(write_all(file, mixed_lines(std::size_t{12} << 20)));
    for (const bool overlay_mode : {false, true}) {
        SCOPED_TRACE(overlay_mode ? "deck -s" : "deck");
        ASSERT_EQ(::lseek(file, 0, SEEK_SET), 0);
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        const pid_t pid = start_deck_on(overlay_mode ? args{"deck", "-s"} : args{"deck"}, file, ends[1]);
        ::close(ends[1]);
        // Its first output: deck has a window mapped, and stops in a write to the full pipe.
        std::string first(65536, '\0');
        EXPECT_GT(::read(ends[0], first.data(), first.size()), 0);
        EXPECT_TRUE(wait_until_asleep(pid));
        EXPECT_EQ(::kill(pid, SIGBUS), 0);
        read_all(ends[0], default_file_size_limit);
        ::close(ends[0]);
        const deck_end end = wait_for(pid);
        EXPECT_TRUE(WIFSIGNALED(end.wait_status) && WTERMSIG(end.wait_status) == SIGBUS)
            << "wait status " << end.wait_status;
    }
    ::close(file);
}

} // namespace
