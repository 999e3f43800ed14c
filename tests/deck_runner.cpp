// SPDX-License-Identifier: MIT
// Runs the built deck as a child process with a chosen argument list, input and output.
#include "deck_runner.hpp"

#include "deck_cards.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// Closes a descriptor when it goes out of scope.
struct descriptor {
    int fd = -1;
    descriptor() = default;
    explicit descriptor(int value) : fd(value) {}
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    ~descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

int checked(int result, const char* what)
{
    if (result < 0)
        ADD_FAILURE() << what << ": " << std::strerror(errno);
    return result;
}

// Bytes in this process's memory right before an unmapped page, read through /proc: the
// read after the last byte fails with EIO, a read error caused for real.
class bytes_before_a_hole {
  public:
    explicit bytes_before_a_hole(std::string_view bytes)
        : page_(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))), span_((bytes.size() / page_ + 1) * page_)
    {
        void* area =
            ::mmap(nullptr, span_ + page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (area == MAP_FAILED) {
            ADD_FAILURE() << "mmap: " << std::strerror(errno);
            return;
        }
        area_ = static_cast<char*>(area);
        start_ = area_ + span_ - bytes.size();
        std::memcpy(start_, bytes.data(), bytes.size());
    }
    bytes_before_a_hole(const bytes_before_a_hole&) = delete;
    bytes_before_a_hole& operator=(const bytes_before_a_hole&) = delete;
    ~bytes_before_a_hole()
    {
        if (area_ != nullptr)
            ::munmap(area_, hole_punched_ ? span_ : span_ + page_);
    }

    // A descriptor positioned at the first byte.
    int open() const
    {
        const int fd = checked(::open("/proc/self/mem", O_RDONLY | O_CLOEXEC), "open /proc/self/mem");
        if (fd >= 0 && ::lseek(fd, start_offset(), SEEK_SET) < 0)
            ADD_FAILURE() << "lseek: " << std::strerror(errno);
        return fd;
    }
    // Whether fd, from open(), gives the bytes this process sees at the first byte's address.
    bool reads_back(int fd, std::string_view bytes) const
    {
        std::string got(bytes.size(), '\0');
        return fd >= 0 &&
               ::pread(fd, got.data(), got.size(), start_offset()) == static_cast<ssize_t>(got.size()) &&
               got == bytes;
    }
    void punch_hole()
    {
        hole_punched_ = area_ != nullptr && checked(::munmap(area_ + span_, page_), "munmap") == 0;
    }
    // Had anything been mapped there meanwhile, the child would have read it as input.
    bool hole_still_there() const { return ::msync(area_ + span_, page_, MS_ASYNC) != 0 && errno == ENOMEM; }

  private:
    // The file offset of an address is the address, taken as unsigned: a 32-bit address at or
    // above 2 GiB stays positive in the 64-bit offset.
    off_t start_offset() const
    {
        static_assert(sizeof(off_t) == sizeof(std::uint64_t),
                      "needs 64-bit file offsets (_FILE_OFFSET_BITS=64)");
        return static_cast<off_t>(std::uint64_t{reinterpret_cast<std::uintptr_t>(start_)});
    }

    std::size_t page_;
    std::size_t span_;
    char* area_ = nullptr;
    char* start_ = nullptr;
    bool hole_punched_ = false;
};

} // namespace

bool parent_memory_readable()
{
    static const bool readable = [] {
        constexpr std::string_view probe = "bytes a child must read as they are";
        const bytes_before_a_hole memory(probe);
        const descriptor fd(memory.open());
        return memory.reads_back(fd.fd, probe);
    }();
    return readable;
}

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            ADD_FAILURE() << "write: " << std::strerror(errno);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

deck_outcome run_deck(const deck_invocation& invocation)
{
    deck_outcome outcome;

    descriptor input;
    descriptor streamed_writer;
    std::optional<bytes_before_a_hole> failing;
    switch (invocation.input_as) {
    case input_kind::file:
        input.fd = unlinked_temporary_file();
        write_all(input.fd, invocation.input);
        // The child shares this offset: it starts reading there.
        checked(static_cast<int>(::lseek(input.fd, static_cast<off_t>(invocation.input_offset), SEEK_SET)),
                "lseek");
        break;
    case input_kind::pipe: {
        int ends[2];
        checked(::pipe2(ends, O_CLOEXEC), "pipe2");
        input.fd = ends[0];
        descriptor writer(ends[1]);
        // Room for all of it, so the child sees every byte already waiting.
        const auto room = checked(::fcntl(writer.fd, F_SETPIPE_SZ, 1 << 20), "F_SETPIPE_SZ");
        if (static_cast<std::size_t>(room) < invocation.input.size())
            ADD_FAILURE() << "input of " << invocation.input.size() << " bytes does not fit a pipe";
        write_all(writer.fd, invocation.input);
        break;
    }
    case input_kind::streamed: {
        int ends[2];
        checked(::pipe2(ends, O_CLOEXEC), "pipe2");
        input.fd = ends[0];
        streamed_writer.fd = ends[1];
        break;
    }
    case input_kind::dev_null:
        input.fd = checked(::open("/dev/null", O_RDONLY | O_CLOEXEC), "open /dev/null");
        break;
    case input_kind::failing:
        if (!parent_memory_readable())
            ADD_FAILURE() << "input_kind::failing cannot work here: skip the test, "
                          << parent_memory_unreadable;
        failing.emplace(invocation.input);
        input.fd = failing->open();
        break;
    case input_kind::directory:
        input.fd = checked(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC), "open /");
        break;
    }

    descriptor output;
    descriptor output_reader;
    switch (invocation.output_to) {
    case output_kind::file:
        output.fd = unlinked_temporary_file();
        break;
    case output_kind::pipe: {
        int ends[2];
        checked(::pipe2(ends, O_CLOEXEC), "pipe2");
        output_reader.fd = ends[0];
        output.fd = ends[1];
        break;
    }
    case output_kind::dev_full:
        output.fd = checked(::open("/dev/full", O_WRONLY | O_CLOEXEC), "open /dev/full");
        break;
    case output_kind::closed:
        break;
    case output_kind::broken_pipe: {
        int ends[2];
        checked(::pipe2(ends, O_CLOEXEC), "pipe2");
        ::close(ends[0]);
        output.fd = ends[1];
        break;
    }
    }

    descriptor error(unlinked_temporary_file());
    // Last, so that nothing set up after it can be mapped into the hole.
    if (failing)
        failing->punch_hole();
    const pid_t pid = start_child(invocation.argv, {.in = input.fd, .out = output.fd, .err = error.fd},
                                  {.file_size = invocation.file_size_limit, .stack = invocation.stack_limit},
                                  invocation.program);
    if (invocation.input_as == input_kind::streamed) {
        ::close(std::exchange(input.fd, -1));
        // A child that dies early must fail the test, not kill it.
        const auto old_handler = ::signal(SIGPIPE, SIG_IGN);
        if (invocation.write_input)
            invocation.write_input(streamed_writer.fd);
        else
            ADD_FAILURE() << "streamed input without a writer";
        ::close(std::exchange(streamed_writer.fd, -1));
        ::signal(SIGPIPE, old_handler);
    }
    if (invocation.output_to == output_kind::pipe) {
        ::close(std::exchange(output.fd, -1));
        // At most the limit, then the pipe is closed: a writer that goes on meets SIGPIPE.
        read_all(output_reader.fd, invocation.file_size_limit, [&](std::string_view block) {
            const bool first = outcome.out.empty();
            outcome.out += block;
            if (first && invocation.on_first_output)
                invocation.on_first_output(input.fd);
            return true;
        });
        ::close(std::exchange(output_reader.fd, -1));
    }
    static_cast<deck_end&>(outcome) = wait_for(pid);
    if (invocation.input_as == input_kind::file)
        outcome.input_offset_after = ::lseek(input.fd, 0, SEEK_CUR);
    if (failing && !failing->hole_still_there())
        ADD_FAILURE() << "the page after the failing input was mapped during the run";

    if (invocation.output_to == output_kind::file)
        outcome.out = file_contents(output.fd);
    outcome.err = file_contents(error.fd);
    if (invocation.input_as == input_kind::pipe) {
        // The writer is closed, so this ends at the last unread byte without blocking.
        outcome.input_left = read_all(input.fd, invocation.input.size());
    }
    return outcome;
}

std::function<void(int fd)> in_pieces(std::string bytes, std::size_t piece_size,
                                      std::chrono::microseconds pause)
{
    return [bytes = std::move(bytes), piece_size, pause](int fd) {
        for (std::size_t at = 0; at < bytes.size(); at += piece_size) {
            if (!write_all(fd, std::string_view(bytes).substr(at, piece_size)))
                return;
            std::this_thread::sleep_for(pause);
        }
    };
}

void expect_run(const run_row& row)
{
    SCOPED_TRACE(row.name);
    if (wasi_programs && row.run.output_to == output_kind::closed) {
        std::cout << "skipped: " << row.name
                  << ": Node.js opens /dev/null on a standard stream it got closed\n";
        return;
    }
    const deck_outcome result = run_deck(row.run);
    EXPECT_TRUE(same_bytes(result.out, row.out));
    EXPECT_THAT(result.err, row.err) << "standard error: \"" << escaped(result.err) << "\"";
    EXPECT_TRUE(result.exited_with(row.status)) << result.describe_status();
    if (row.input_left) {
        EXPECT_TRUE(same_bytes(result.input_left, *row.input_left)) << "unread standard input";
    }
}

::testing::Matcher<const std::string&> diagnostic(std::string_view what, std::string_view program)
{
    // One line: what failed, as the row names it, and a reason.
    return ::testing::MatchesRegex(std::string(program) + ": " + std::string(what) + ": [^\n]+\n");
}
