// SPDX-License-Identifier: MIT
// The operating system on Linux and other POSIX systems: a file's status, pipe buffers, mmap,
// and the bus error guard of the mapped windows; read, write and lseek are
// system_descriptors.cpp's.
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
// such type, so where its atomic is not lock-free the guard is not installed and the input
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

// Installs, once, the guard for mapped windows, and lets the bus error through a signal mask
// the process inherited: one that comes while it is blocked kills the process whatever its
// handler. 0, or the errno of the failure; no window is to be mapped then.
int install_guard() noexcept
{
    static bool installed = false;
    if constexpr (!guard_possible)
        return ENOTSUP;
    if (!installed) {
        const std::size_t page = page_size();
        if (page == 0)
            return ENOTSUP;
        guarded_page_size.store(page);
        struct sigaction action {};
        action.sa_sigaction = guard_handler;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        if (::sigaction(SIGBUS, &action, nullptr) != 0)
            return errno;
        installed = true;
    }
    sigset_t bus_error;
    sigemptyset(&bus_error);
    sigaddset(&bus_error, SIGBUS);
    return ::pthread_sigmask(SIG_UNBLOCK, &bus_error, nullptr);
}

// The guard watches the bytes from start to end; the end first, so that between the stores
// it watches nothing rather than a mix.
void guard(const char* start, const char* end) noexcept
{
    guarded_end.store(nullptr);
    guarded_start.store(start);
    guarded_end.store(end);
}

} // namespace

void prepare_standard_streams(std::size_t pipe_buffer) noexcept
{
    // No stream here translates line ends. A pipe already as large, or larger, is left as it is.
#ifdef F_SETPIPE_SZ
    const auto size = static_cast<int>(pipe_buffer);
    for (const descriptor fd : {standard_input, standard_output}) {
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode)) {
            const int now = ::fcntl(fd, F_GETPIPE_SZ);
            if (now >= 0 && now < size)
                static_cast<void>(::fcntl(fd, F_SETPIPE_SZ, size));
        }
    }
#else
    static_cast<void>(pipe_buffer);
#endif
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

int may_map(descriptor fd, file_offset from, bool& mappable) noexcept
{
    mappable = false;
#ifdef __linux__
    // A page of a file in memory (tmpfs, a memfd) takes memory again when a mapping of a hole
    // punched in it is read, and an overlay maps the file below it, which may lie in memory.
    struct statfs file_system {};
    if (::fstatfs(fd, &file_system) != 0 || file_system.f_type == TMPFS_MAGIC ||
        file_system.f_type == OVERLAYFS_SUPER_MAGIC)
        return 0;
#endif
#ifdef SEEK_HOLE
    // A union mount of another kind does not say what lies under it: a file with a hole is
    // read, so that the hole stays one. SEEK_HOLE moves the offset; it is put back.
    // Where the system cannot tell, the file is taken to have none.
    struct stat info {};
    const off_t hole = ::lseek(fd, static_cast<off_t>(from), SEEK_HOLE);
    if (hole >= 0) {
        if (const int error = set_offset(fd, from); error != 0)
            return error;
        if (::fstat(fd, &info) != 0)
            return errno;
    }
    mappable = hole < 0 || hole >= info.st_size;
#else
    mappable = true;
#endif
    return 0;
}

std::size_t page_size() noexcept
{
    // From the process's start-up data: no system call.
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : 0;
}

int set_offset(descriptor fd, file_offset at) noexcept
{
    const off_t now = ::lseek(fd, static_cast<off_t>(at), SEEK_SET);
    if (now < 0)
        return errno;
    return now == at ? 0 : EIO;
}

int mapped_window::map(descriptor fd, file_offset start, std::size_t length) noexcept
{
    if (const int error = install_guard(); error != 0)
        return error;
    void* const mapped = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(start));
    if (mapped == MAP_FAILED)
        return errno;
    unmap();
    base_ = static_cast<const char*>(mapped);
    length_ = length;
    // To the end of the last page: a read of whole vectors, as memchr makes, may reach past
    // the last byte within its page.
    const std::size_t page = guarded_page_size.load();
    file_shrank = 0;
    guard(base_, base_ + (length + page - 1) / page * page);
    return 0;
}

void mapped_window::unmap() noexcept
{
    if (base_ == nullptr)
        return;
    guard(nullptr, nullptr);
    // munmap takes the address as mmap gave it; the pages were never writable.
    static_cast<void>(::munmap(const_cast<char*>(base_), length_));
    base_ = nullptr;
    length_ = 0;
}

bool mapped_window::lost() const noexcept
{
    return base_ != nullptr && file_shrank != 0;
}

} // namespace deck::os
