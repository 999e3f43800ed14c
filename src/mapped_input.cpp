// SPDX-License-Identifier: MIT
// A regular file read through mapped windows, and the bus error guard that turns the file
// shrinking under them into a failed read.
#include "mapped_input.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace deck {

namespace {

// What the guard knows of the window mapped last, and what it found. A signal handler may
// only read a lock-free atomic or a volatile sig_atomic_t. The flag is the latter, which every
// target has (an atomic bool is not lock-free on some, riscv64 among them); a pointer has no
// such type, so where its atomic is not lock-free the guard is not installed and the stream
// reads with read() instead of mapping.
std::atomic<char*> guarded_start{nullptr};
std::atomic<char*> guarded_end{nullptr};
volatile std::sig_atomic_t file_shrank = 0;
std::atomic<std::size_t> page_size{0};
constexpr bool guard_possible =
    std::atomic<char*>::is_always_lock_free && std::atomic<std::size_t>::is_always_lock_free;

// A page of the window past the end of a file that shrank faults with SIGBUS (BUS_ADRERR at
// an address in the window). The guard maps zero bytes over the rest of the window and notes
// the loss; the faulting load is then retried and reads zeros, which hold no line end, so the
// line they start runs to the end of the window, where the next window reports the failure
// before that line becomes a card. Any other bus error, a fault elsewhere or a signal sent,
// gets the default action at once, which ends the process as it would have without the guard.
// mmap is not on POSIX's list of async-signal-safe functions, but on Linux it is one system
// call that takes no lock of the process, so it cannot deadlock or corrupt anything here.
void guard_window(int signal, siginfo_t* info, void* /*context*/)
{
    const int saved_errno = errno;
    const auto address = [](const void* at) { return reinterpret_cast<std::uintptr_t>(at); };
    char* const start = guarded_start.load();
    char* const end = guarded_end.load();
    if (info->si_code == BUS_ADRERR && address(info->si_addr) >= address(start) &&
        address(info->si_addr) < address(end)) {
        char* const fault = static_cast<char*>(info->si_addr);
        char* const page = fault - (address(fault) & (page_size.load() - 1));
        if (::mmap(page, static_cast<std::size_t>(end - page), PROT_READ,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            file_shrank = 1;
            errno = saved_errno;
            return;
        }
    }
    // Delivered once the handler returns and the signal is unblocked; a fault would come
    // back anyway when its load is retried.
    static_cast<void>(::signal(signal, SIG_DFL));
    static_cast<void>(::raise(signal));
    errno = saved_errno;
}

bool install_guard() noexcept
{
    static bool installed = false;
    if constexpr (!guard_possible)
        return false;
    if (!installed) {
        const long page = ::sysconf(_SC_PAGESIZE);
        if (page <= 0)
            return false;
        page_size.store(static_cast<std::size_t>(page));
        struct sigaction action {};
        action.sa_sigaction = guard_window;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        installed = ::sigaction(SIGBUS, &action, nullptr) == 0;
    }
    // A bus error that comes while it is blocked (as a parent may leave it) kills the process
    // whatever its handler.
    sigset_t bus_error;
    sigemptyset(&bus_error);
    sigaddset(&bus_error, SIGBUS);
    return installed && ::pthread_sigmask(SIG_UNBLOCK, &bus_error, nullptr) == 0;
}

} // namespace

mapped_input::outcome mapped_input::open(file_bytes file, std::size_t window_size, window& bytes) noexcept
{
    if (file.offset >= file.size || !install_guard())
        return outcome::ended;
    fd_ = file.fd;
    file_size_ = file.size;
    // What the guard found was of another file's mapping.
    file_shrank = 0;
    // Whole pages, and at least one: a window of half a page could not bring the bytes after
    // those the reader holds at a refill.
    const std::size_t page = page_size.load();
    window_size_ = std::max(page, window_size - window_size % page);
    start_ = file.offset;
    return map_from(file.offset, bytes);
}

mapped_input::outcome mapped_input::next(window& bytes) noexcept
{
    if (file_shrank != 0)
        return fail(EIO);
    if (mapped_end() < file_size_)
        return map_from(start_ + static_cast<off_t>(bytes.data - base_), bytes);
    // All the bytes there were at the start are mapped. A file that shrank since may have
    // shown zeros for its lost tail, within the last page, without any fault.
    struct stat status {};
    if (::fstat(fd_, &status) != 0)
        return fail(errno);
    if (status.st_size < file_size_)
        return fail(EIO);
    return outcome::ended;
}

void mapped_input::unmap() noexcept
{
    if (base_ == nullptr)
        return;
    guarded_end.store(nullptr);
    static_cast<void>(::munmap(base_, length_));
    base_ = nullptr;
}

mapped_input::outcome mapped_input::map_from(off_t from, window& bytes) noexcept
{
    const auto page = static_cast<off_t>(page_size.load());
    const auto window = static_cast<off_t>(window_size_);
    const off_t start = from - from % page;
    // Windows end on multiples of the window size, so that a window of whole folios maps
    // them whole; the page of the bytes held comes along in front.
    off_t end = from - from % window + window;
    if (end - from < window / 2)
        end += window;
    const auto length = static_cast<std::size_t>(std::min(end, file_size_) - start);
    void* const mapped = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd_, start);
    if (mapped == MAP_FAILED)
        return outcome::ended;
    unmap();
    base_ = static_cast<char*>(mapped);
    start_ = start;
    length_ = length;
    guarded_start.store(base_);
    // To the end of the last page: a read of whole vectors, as memchr makes, may reach past
    // the last byte within its page.
    const auto page_bytes = static_cast<std::size_t>(page);
    guarded_end.store(base_ + (length + page_bytes - 1) / page_bytes * page_bytes);
    if (::lseek(fd_, mapped_end(), SEEK_SET) < 0)
        return fail(errno);
    bytes = {base_ + (from - start), base_ + length};
    return outcome::mapped;
}

mapped_input::outcome mapped_input::fail(int error) noexcept
{
    error_ = error;
    return outcome::failed;
}

} // namespace deck
