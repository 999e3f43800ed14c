// SPDX-License-Identifier: MIT
// A regular file read through small mapped windows: every kind of line on each side of a
// window seam, a file that ends on one, and a file read from an offset in its first window.
#include "child_deck.hpp"
#include "deck_cards.hpp"
#include "input.hpp"
#include "output.hpp"
#include "pass_in_memory.hpp"
#include "pass_table.hpp"
#include "reference_deck.hpp"
#include "system.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t card_line = reference_deck::output_line_length;
const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

// A file on disk holding deck, open at offset: deck reads a file in memory (a memfd, tmpfs)
// with read(), and maps none of it.
class deck_file {
  public:
    deck_file(const std::string& deck, std::size_t offset) : fd_(unlinked_temporary_file())
    {
        if (fd_ < 0)
            return;
        if (::write(fd_, deck.data(), deck.size()) != static_cast<ssize_t>(deck.size()) ||
            ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)
            ADD_FAILURE() << "writing the deck: " << std::strerror(errno);
    }
    deck_file(const deck_file&) = delete;
    deck_file& operator=(const deck_file&) = delete;
    ~deck_file()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int fd() const { return fd_; }

  private:
    int fd_;
};

constexpr const char* not_mapped =
    "TMPDIR lies on tmpfs, whose files deck reads with read(): no window to test";

// Lines that fill exactly length bytes: one short line, then whole cards.
std::string filler(std::size_t length)
{
    std::string lines;
    if (length % card_line != 0)
        lines += std::string(length % card_line - 1, 'f') + "\n";
    for (int i = 0; lines.size() < length; ++i)
        lines += card(label("FILL", i));
    return lines;
}

void expect_as_the_model(const std::string& deck, std::size_t offset, std::size_t window_size)
{
    for (const bool overlay_mode : {false, true}) {
        SCOPED_TRACE(overlay_mode ? "overlay mode" : "plain mode");
        const deck_file file(deck, offset);
        const pass_result result = run_pass_on_file(file.fd(), window_size, overlay_mode);
        EXPECT_EQ(result.read_error, 0);
        EXPECT_TRUE(result.flushed);
        ASSERT_TRUE(same_bytes(
            result.output, reference_deck::renumbered(std::string_view(deck).substr(offset), overlay_mode)));
        EXPECT_EQ(::lseek(file.fd(), 0, SEEK_CUR), static_cast<off_t>(deck.size())) << "left at its end";
    }
}

TEST(MappedSeams, EveryLineOnEachSideOfASeam)
{
    if (temporary_files_unmapped())
        GTEST_SKIP() << not_mapped;
    std::string crlf = card("CRLF");
    crlf.back() = '\r';
    crlf += '\n';
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"an 80-column card", card("AT THE SEAM")},
        {"a short line", "SHORT^\n"},
        {"an empty line", "\n"},
        {"a CR LF card", crlf},
        {"a discard card", every_discard_pattern().front() + "\n"},
        {"an entry card", entry("E1", "X001").line()},
        {"a long line", "^LONG" + std::string(300, 'L') + "\n"},
    };
    const std::string after = entry("E2", "X002").line() + card("AFTER", "B001") + card("LAST^");
    for (const std::size_t window_size : {page, 2 * page}) {
        for (const std::size_t seam : {window_size, 2 * window_size}) {
            for (const auto& [name, line] : lines) {
                // Every start from one full line before the seam to just after it: the line
                // end, the CR, the mark all fall on each side of the seam in turn.
                for (std::size_t start = seam - line.size() - card_line; start <= seam + 2; ++start) {
                    SCOPED_TRACE(name + " at " + std::to_string(start) + ", window " +
                                 std::to_string(window_size) + ", seam " + std::to_string(seam));
                    expect_as_the_model(filler(start) + line + after, 0, window_size);
                    if (::testing::Test::HasFatalFailure())
                        return;
                }
            }
        }
    }
}

TEST(MappedSeams, FileEndingOnASeam)
{
    if (temporary_files_unmapped())
        GTEST_SKIP() << not_mapped;
    for (const std::size_t window_size : {page, 2 * page}) {
        for (const std::size_t seam : {window_size, 2 * window_size}) {
            for (std::size_t size = seam - 2; size <= seam + 2; ++size) {
                SCOPED_TRACE("size " + std::to_string(size) + ", window " + std::to_string(window_size));
                // The last line with its line end, and without one.
                expect_as_the_model(filler(size), 0, window_size);
                expect_as_the_model(filler(size - 4) + "END^", 0, window_size);
            }
        }
    }
}

TEST(MappedSeams, FromAnOffsetInTheFirstWindow)
{
    if (temporary_files_unmapped())
        GTEST_SKIP() << not_mapped;
    std::string deck;
    for (int i = 0; deck.size() < 5 * page; ++i)
        deck += mixed_line(i);
    const std::size_t window_size = 2 * page;
    for (const std::size_t offset : {std::size_t{1}, std::size_t{80}, std::size_t{81}, page - 1, page,
                                     page + 7, window_size - 40, window_size - 1}) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        expect_as_the_model(deck, offset, window_size);
    }
}

// The pass over the file open at fd, mapped window_size bytes at a time, with the file cut to
// size at the first flush of the output: a block of cards in, some windows on.
pass_result run_pass_cut(int fd, std::size_t window_size, bool overlay_mode, std::size_t size)
{
    struct cutting_sink {
        std::string& output;
        int fd;
        off_t size;
        bool cut = false;

        static int take(void* context, const char* bytes, std::size_t count) noexcept
        {
            auto& sink = *static_cast<cutting_sink*>(context);
            if (!std::exchange(sink.cut, true) && ::ftruncate(sink.fd, sink.size) != 0)
                return errno;
            sink.output.append(bytes, count);
            return 0;
        }
    };
    // A block each: too large for the stack of a test.
    static std::optional<deck::input_stream> in;
    static std::optional<deck::output_stream> out;
    pass_result result;
    cutting_sink sink{result.output, fd, static_cast<off_t>(size)};
    in.emplace(fd, deck::mapping_window{window_size});
    out.emplace(&cutting_sink::take, &sink);
    deck::renumber_deck(*in, *out, overlay_mode);
    result.flushed = out->flush();
    result.read_error = in->error();
    in.reset();
    out.reset();
    EXPECT_TRUE(sink.cut) << "no flush before the end: the file was never cut";
    return result;
}

// A file cut while its windows are read fails the read with EIO wherever the cut falls: at
// the end of a window, at the end of a page inside one, or to a page from one byte past it.
// The bytes before the cut are intact, so every line read whole before the one the cut
// falls in is a card, but for the card held when the failure showed.
TEST(MappedSeams, FileCutWhileReadFailsTheRead)
{
    if (temporary_files_unmapped())
        GTEST_SKIP() << not_mapped;
    // Under Wine only the programs under test are Windows', and these tests run natively.
    if (deck_is_emulated() && !windows_programs)
        GTEST_SKIP()
            << "qemu-user does not deliver the bus error of a mapped file that shrank as the kernel does";
    // Far past what is read by the first flush of the output: a block, and a window or two.
    const std::size_t cut = 160 * page * 4;
    struct row {
        std::string name;
        std::string deck;
        std::size_t cut;
        std::size_t window;
    };
    const std::size_t half_a_line = card_line / 2;
    // A long line from before the cut to after it: the rest of it is skipped to the end of the
    // window, and the next window starts at the cut.
    const std::string long_line_across = filler(cut - 300) + std::string(600, 'L') + "\n" + filler(cut);
    // One byte in the last page.
    const std::string one_past_a_page = filler(cut + 1);
    std::vector<row> rows;
    for (const std::size_t window : {page, 2 * page}) {
        const std::string in = ", window " + std::to_string(window);
        rows.push_back(
            {"a long line across the end of a window, cut there" + in, long_line_across, cut, window});
        rows.push_back({"inside a line, at the end of a page inside a window" + in, filler(2 * cut),
                        cut + page, window});
        rows.push_back({"at a line start" + in, filler(2 * cut), cut - cut % card_line, window});
        rows.push_back({"inside a line, in a page" + in, filler(2 * cut), cut + half_a_line, window});
        rows.push_back({"one byte past a page, cut to the page" + in, one_past_a_page, cut, window});
    }
    for (const row& r : rows) {
        const std::string kept = r.deck.substr(0, r.cut);
        // The lines read whole, less the last: the card held when the failure showed.
        const std::size_t whole = kept.rfind('\n') == std::string::npos ? 0 : kept.rfind('\n') + 1;
        const std::size_t held = whole == 0 ? 0 : kept.rfind('\n', whole - 2) + 1;
        for (const bool overlay_mode : {false, true}) {
            SCOPED_TRACE(r.name + (overlay_mode ? ", overlay mode" : ", plain mode"));
            const deck_file file(r.deck, 0);
            const pass_result result = run_pass_cut(file.fd(), r.window, overlay_mode, r.cut);
            EXPECT_EQ(result.read_error, EIO);
            EXPECT_TRUE(result.flushed);
            EXPECT_TRUE(
                same_bytes(result.output, reference_deck::renumbered(kept.substr(0, held), overlay_mode)));
        }
    }
}

// A file cut just behind the point the reader has come to, in the page it reads: the page is
// taken from under the window, and the reader's next load there faults inside the page, not
// at its start. The cards read before come out, and the read fails.
TEST(MappedSeams, FileCutInThePageBeingRead)
{
    if (temporary_files_unmapped())
        GTEST_SKIP() << not_mapped;
    // Under Wine only the programs under test are Windows', and these tests run natively.
    if (deck_is_emulated() && !windows_programs)
        GTEST_SKIP()
            << "qemu-user does not deliver the bus error of a mapped file that shrank as the kernel does";
    // The first flush comes once a block of cards is out: about as far into a deck of cards.
    const std::string deck = filler(4 * deck::stream_block_size);
    const std::size_t block_pages = deck::stream_block_size / page;
    for (const bool overlay_mode : {false, true}) {
        const std::string whole = reference_deck::renumbered(deck, overlay_mode);
        for (const std::size_t window : {page, 2 * page}) {
            for (std::size_t cut_page = block_pages - 1; cut_page <= block_pages + 2; ++cut_page) {
                SCOPED_TRACE("cut to page " + std::to_string(cut_page) + ", window " +
                             std::to_string(window) + (overlay_mode ? ", overlay mode" : ", plain mode"));
                const deck_file file(deck, 0);
                const pass_result result = run_pass_cut(file.fd(), window, overlay_mode, cut_page * page);
                EXPECT_EQ(result.read_error, EIO);
                // Cards of the deck as it was, up to where the cut showed; none lost before it.
                const std::size_t cards_before_cut = cut_page * page / card_line;
                EXPECT_GE(result.output.size() / card_line + 1, cards_before_cut);
                EXPECT_TRUE(
                    same_bytes(result.output, std::string_view(whole).substr(0, result.output.size())));
            }
        }
    }
}

// A window's page lost and read, the file grown back before the next window is mapped: the
// loss was noted, and reading on fails rather than going on as if nothing had been lost.
TEST(MappedSeams, ALossOutlivesTheFileGrowingBack)
{
    if (temporary_files_unmapped())
        GTEST_SKIP() << not_mapped;
    if (deck_is_emulated() && !windows_programs)
        GTEST_SKIP()
            << "qemu-user does not deliver the bus error of a mapped file that shrank as the kernel does";
    const std::size_t window = 4 * page;
    const std::string deck = filler(4 * window);
    const deck_file file(deck, 0);
    static std::optional<deck::input_stream> in;
    in.emplace(file.fd(), deck::mapping_window{window});
    deck::read_position at = in->next_window(in->position());
    ASSERT_TRUE(at.has_window());
    // The window's pages after its first are lost.
    ASSERT_EQ(::ftruncate(file.fd(), static_cast<off_t>(page)), 0);
    bool grown = false;
    for (std::size_t step = 0; step < deck.size(); ++step) {
        if (!at.has_window() && !std::exchange(grown, true)) {
            ASSERT_EQ(::pwrite(file.fd(), deck.data(), deck.size(), 0), static_cast<ssize_t>(deck.size()));
        }
        if (!at.has_window())
            at = in->next_window(at);
        if (!at.has_window())
            break;
        static_cast<void>(*static_cast<const volatile char*>(at.data()));
        at = at.moved_to(at.data() + 1);
    }
    EXPECT_TRUE(grown);
    EXPECT_EQ(in->error(), EIO);
    in.reset();
}

// Whether a file may be mapped from a place: not where a hole lies there or after it, so that
// a file system that would give a hole's page memory when a mapping is read leaves it a hole.
// The file offset is left at that place.
TEST(MappedSeams, NoMappingOverAHole)
{
    if (temporary_files_unmapped())
        GTEST_SKIP() << not_mapped;
    const std::string data = filler(2 * page);
    struct row {
        const char* name;
        std::size_t data_at; // the data's offset, after a hole when not 0
        std::size_t size;    // the file's size, with a hole after the data when larger
        std::size_t from;
        bool mappable;
    };
    const std::vector<row> rows = {
        {"no hole", 0, 2 * page, 0, true},
        {"a hole at the start", 2 * page, 4 * page, 0, false},
        {"a hole at the end", 0, 4 * page, 0, false},
        {"a hole at the end, from inside the data", 0, 4 * page, page + 1, false},
        {"a hole before the place", 2 * page, 4 * page, 2 * page + 7, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const deck_file file("", 0);
        ASSERT_EQ(::pwrite(file.fd(), data.data(), data.size(), static_cast<off_t>(r.data_at)),
                  static_cast<ssize_t>(data.size()));
        ASSERT_EQ(::ftruncate(file.fd(), static_cast<off_t>(r.size)), 0);
        ASSERT_EQ(::lseek(file.fd(), static_cast<off_t>(r.from), SEEK_SET), static_cast<off_t>(r.from));
        bool mappable = !r.mappable;
        EXPECT_EQ(deck::os::may_map(file.fd(), static_cast<deck::os::file_offset>(r.from), mappable), 0);
        EXPECT_EQ(mappable, r.mappable);
        EXPECT_EQ(::lseek(file.fd(), 0, SEEK_CUR), static_cast<off_t>(r.from));
    }
}

} // namespace
