// SPDX-License-Identifier: MIT
// The operating system on Linux and other POSIX systems: descriptors, mmap, and the bus error
// guard of the mapped windows.
#include "system.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace deck::os {

namespace {

// What the guard knows of the window mapped last, and what it found. A signal handler may
// only read a lock-free atomic or a volatile sig_atomic_t. The flag is the latter, which every
// target has (an atomic bool is not lock-free on some, riscv64 among them); a pointer has no
// such type, so where its atomic is not lock-free the guard is not installed and the stream
// reads with read() instead of mapping.
std::atomic<const char*> guarded_start{nullptr};
std::atomic<const char*> guarded_end{nullptr};
volatile std::sig_atomic_t file_shrank = 0;
std::atomic<std::size_t> guarded_page_size{0};
constexpr bool guard_possible =
    std::atomic<const char*>::is_always_lock_free && std::atomic<std::size_t>::is_always_lock_free;

// A page of the window past the end of a file that shrank faults with SIGBUS (BUS_ADRERR at
// an address in the window). The guard maps zero bytes over the rest of the window and notes
// the loss; the faulting load is then retried and reads zeros, which hold no line end, so the
// line they start runs to the end of the window, where the next window reports the failure
// before that line becomes a card. Any other bus error, a fault elsewhere or a signal sent,
// gets the default action at once, which ends the process as it would have without the guard.
// mmap is not on POSIX's list of async-signal-safe functions, but on Linux it is one system
// call that takes no lock of the process, so it cannot deadlock or corrupt anything here.
void guard_handler(int signal, siginfo_t* info, void* /*context*/)
{
    const int saved_errno = errno;
    const auto address = [](const void* at) { return reinterpret_cast<std::uintptr_t>(at); };
    const char* const start = guarded_start.load();
    const char* const end = guarded_end.load();
    if (info->si_code == BUS_ADRERR && address(info->si_addr) >= address(start) &&
        address(info->si_addr) < address(end)) {
        char* const fault = static_cast<char*>(info->si_addr);
        char* const page = fault - (address(fault) & (guarded_page_size.load() - 1));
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

} // namespace

void use_binary_standard_streams() noexcept
{
}

transfer read(descriptor fd, char* dest, std::size_t room) noexcept
{
    for (;;) {
        const ssize_t got = ::read(fd, dest, room);
        if (got >= 0)
            return {static_cast<std::size_t>(got), 0};
        if (errno != EINTR)
            return {0, errno};
    }
}

transfer write(descriptor fd, const char* bytes, std::size_t count) noexcept
{
    for (;;) {
        const ssize_t put = ::write(fd, bytes, count);
        if (put > 0)
            return {static_cast<std::size_t>(put), 0};
        if (put == 0)
            return {0, EIO}; // no progress and no reason: give up rather than spin
        if (errno != EINTR)
            return {0, errno};
    }
}

int close(descriptor fd) noexcept
{
    return ::close(fd);
}

int status(descriptor fd, file_status& status) noexcept
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return errno;
    status.kind = S_ISREG(info.st_mode)    ? file_kind::regular
                  : S_ISFIFO(info.st_mode) ? file_kind::pipe
                                           : file_kind::other;
    status.size = S_ISREG(info.st_mode) ? info.st_size : 0;
    status.identity = {static_cast<std::uint64_t>(info.st_dev), 0, static_cast<std::uint64_t>(info.st_ino)};
    status.identified = true;
    return 0;
}

file_offset offset(descriptor fd) noexcept
{
    return ::lseek(fd, 0, SEEK_CUR);
}

int set_offset(descriptor fd, file_offset at) noexcept
{
    const off_t now = ::lseek(fd, static_cast<off_t>(at), SEEK_SET);
    if (now < 0)
        return errno;
    return now == at ? 0 : EIO;
}

file_offset first_hole(descriptor fd, file_offset from, int& error) noexcept
{
#ifdef SEEK_HOLE
    const off_t hole = ::lseek(fd, static_cast<off_t>(from), SEEK_HOLE);
    if (hole < 0)
        return -1;
    error = set_offset(fd, from);
    return hole;
#else
    static_cast<void>(fd);
    static_cast<void>(from);
    static_cast<void>(error);
    return -1;
#endif
}

bool in_memory(descriptor fd) noexcept
{
#ifdef __linux__
    struct statfs file_system {};
    return ::fstatfs(fd, &file_system) == 0 && file_system.f_type == TMPFS_MAGIC;
#else
    static_cast<void>(fd);
    return false;
#endif
}

int pipe_buffer_size(descriptor fd) noexcept
{
#ifdef F_GETPIPE_SZ
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode))
        return -1;
    return ::fcntl(fd, F_GETPIPE_SZ);
#else
    static_cast<void>(fd);
    return -1;
#endif
}

void set_pipe_buffer_size(descriptor fd, int size) noexcept
{
#ifdef F_SETPIPE_SZ
    static_cast<void>(::fcntl(fd, F_SETPIPE_SZ, size));
#else
    static_cast<void>(fd);
    static_cast<void>(size);
#endif
}

std::size_t page_size() noexcept
{
    // From the process's start-up data: no system call.
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : 0;
}

bool install_window_guard() noexcept
{
    static bool installed = false;
    if constexpr (!guard_possible)
        return false;
    if (!installed) {
        const std::size_t page = page_size();
        if (page == 0)
            return false;
        guarded_page_size.store(page);
        struct sigaction action {};
        action.sa_sigaction = guard_handler;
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

const char* map_window(descriptor fd, file_offset start, std::size_t length) noexcept
{
    void* const mapped = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(start));
    return mapped == MAP_FAILED ? nullptr : static_cast<const char*>(mapped);
}

void unmap_window(const char* base, std::size_t length) noexcept
{
    // munmap takes the address as mmap gave it; the pages were never writable.
    static_cast<void>(::munmap(const_cast<char*>(base), length));
}

void guard_window(const char* start, const char* end) noexcept
{
    // The end first: between the stores the guard watches nothing rather than a mix.
    guarded_end.store(nullptr);
    guarded_start.store(start);
    guarded_end.store(end);
}

bool window_lost() noexcept
{
    return file_shrank != 0;
}

void forget_window_loss() noexcept
{
    file_shrank = 0;
}

// The arguments are the bytes the caller of exec gave, as a file name is.
void utf8_arguments(int& /*argc*/, char**& /*argv*/) noexcept
{
}

} // namespace deck::os
