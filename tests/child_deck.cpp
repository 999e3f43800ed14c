// SPDX-License-Identifier: MIT
// The built deck started as a child process, watched while it runs, and the files it is handed.
#include "child_deck.hpp"

#include "unlinked_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/magic.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

#ifndef DECK_EMULATOR
#define DECK_EMULATOR
#endif

namespace {

// The emulator's command words, each followed by a comma; none in a native build.
constexpr const char* emulator[] = {DECK_EMULATOR nullptr};
// qemu-user's option for the argv[0] the program sees.
constexpr const char* emulator_argv0_option = "-0";

// What execve needs to start program with an argument list: the program itself, or the
// emulator running it. The pointers point into the argument list and program, which must
// outlive them; built before a fork, the child only executes it.
struct child_command {
    const char* path = nullptr;
    std::vector<char*> argv{};
};

// A program of the host, such as the shell that starts deck for a test, runs as it is: the
// emulator is for the programs this build made.
bool host_program(std::string_view path)
{
    return path.starts_with("/bin/") || path.starts_with("/usr/bin/");
}

child_command command_for(const std::optional<args>& argv, const std::string& program)
{
    const char* const path = program.empty() ? DECK_BINARY : program.c_str();
    child_command command;
    const bool emulated = deck_is_emulated() && !host_program(path);
    for (const char* const* word = emulator; emulated && *word != nullptr; ++word)
        command.argv.push_back(const_cast<char*>(*word));
    // The emulator takes the program's path where argument 0 would be, and argument 0 from its
    // option; it cannot start a program with no arguments at all, so there deck gets its path.
    if (emulated && argv && !argv->empty()) {
        command.argv.push_back(const_cast<char*>(emulator_argv0_option));
        command.argv.push_back(const_cast<char*>(argv->front().c_str()));
    }
    if (emulated)
        command.argv.push_back(const_cast<char*>(path));
    if (argv)
        for (std::size_t at = emulated ? 1 : 0; at < argv->size(); ++at)
            command.argv.push_back(const_cast<char*>((*argv)[at].c_str()));
    command.argv.push_back(nullptr);
    command.path = emulated ? emulator[0] : path;
    return command;
}

// Sets the soft limit of resource to value, in the child; false when that fails.
bool lower_limit(int resource, std::size_t value)
{
    struct rlimit limit {};
    if (::getrlimit(resource, &limit) != 0)
        return false;
    limit.rlim_cur = std::min<rlim_t>(value, limit.rlim_max);
    return ::setrlimit(resource, &limit) == 0;
}

std::string proc_file(pid_t pid, const char* name)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

pid_t start_child(const std::optional<args>& argv, const child_streams& streams, const child_limits& limits,
                  const std::string& program)
{
    const child_command command = command_for(argv, program);

    // fork, not vfork or posix_spawn: the child must not inherit the peak resident set of
    // this process, which wait4 would otherwise report as the child's.
    const pid_t pid = ::fork();
    if (pid < 0)
        ADD_FAILURE() << "fork: " << std::strerror(errno);
    if (pid != 0)
        return pid;
    // Only async-signal-safe calls from here on. dup2 clears close-on-exec on the copies; a
    // stream kept as it is keeps its own flags.
    const int wanted[3] = {streams.in, streams.out, streams.err};
    for (int target = 0; target < 3; ++target) {
        if (wanted[target] == target)
            continue;
        if (wanted[target] < 0)
            ::close(target);
        else if (::dup2(wanted[target], target) < 0)
            ::_exit(126);
    }
    if (!lower_limit(RLIMIT_FSIZE, limits.file_size) || !lower_limit(RLIMIT_CORE, 0) ||
        (limits.stack && !lower_limit(RLIMIT_STACK, *limits.stack)))
        ::_exit(126);
    // The test runner may ignore these; deck is meant to meet them with the default action.
    for (const int number : {SIGPIPE, SIGBUS, SIGXFSZ})
        ::signal(number, SIG_DFL);
    ::execve(command.path, command.argv.data(), environ);
    ::_exit(127);
}

args command_words(const std::optional<args>& argv, const std::string& program)
{
    const child_command command = command_for(argv, program);
    args words{command.path};
    // Past the emulator's or the program's own word, up to the closing null.
    for (std::size_t at = 1; at + 1 < command.argv.size(); ++at)
        words.emplace_back(command.argv[at]);
    return words;
}

deck_end wait_for(pid_t pid)
{
    deck_end end;
    struct rusage usage {};
    while (pid > 0 && ::wait4(pid, &end.wait_status, 0, &usage) < 0) {
        if (errno != EINTR) {
            ADD_FAILURE() << "wait4: " << std::strerror(errno);
            return end;
        }
    }
    end.peak_rss_kib = usage.ru_maxrss;
    return end;
}

bool deck_end::exited_with(int code) const
{
    return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == code;
}

std::string deck_end::describe_status() const
{
    if (WIFEXITED(wait_status))
        return "exit status " + std::to_string(WEXITSTATUS(wait_status));
    if (WIFSIGNALED(wait_status))
        return std::string("killed by signal ") + strsignal(WTERMSIG(wait_status));
    return "wait status " + std::to_string(wait_status);
}

bool deck_is_emulated()
{
    return emulator[0] != nullptr;
}

long status_kib(pid_t pid, std::string_view field)
{
    std::istringstream lines(proc_file(pid, "status"));
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key, 0) == 0)
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

bool wait_until_asleep(pid_t pid)
{
    // Asleep in two looks 20 ms apart: not just between two reads.
    int asleep = 0;
    for (int look = 0; look < 500 && asleep < 2; ++look) {
        const std::string stat = proc_file(pid, "stat");
        const std::size_t name_end = stat.rfind(')');
        if (name_end == std::string::npos || name_end + 2 >= stat.size())
            return false;
        const char state = stat[name_end + 2];
        if (state == 'Z' || state == 'X')
            return false;
        asleep = state == 'S' ? asleep + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return asleep >= 2;
}

int unlinked_temporary_file()
{
    const int fd = new_unlinked_file();
    if (fd < 0)
        ADD_FAILURE() << "mkostemp: " << std::strerror(errno);
    return fd;
}

bool temporary_files_unmapped()
{
    static const bool unmapped = [] {
        const int probe = unlinked_temporary_file();
        struct statfs file_system {};
        const bool read = probe >= 0 && ::fstatfs(probe, &file_system) == 0 &&
                          (file_system.f_type == TMPFS_MAGIC || file_system.f_type == OVERLAYFS_SUPER_MAGIC);
        if (probe >= 0)
            ::close(probe);
        return read;
    }();
    return unmapped;
}

std::size_t read_all(int fd, std::size_t limit, const block_taker& take)
{
    char block[65536];
    std::size_t total = 0;
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ADD_FAILURE() << "read: " << std::strerror(errno);
        if (got <= 0)
            return total;
        total += static_cast<std::size_t>(got);
        // Taken before the limit is checked, so that the caller sees all that came.
        const bool go_on = take(std::string_view(block, static_cast<std::size_t>(got)));
        if (total > limit) {
            ADD_FAILURE() << "more than " << limit << " bytes to read";
            return total;
        }
        if (!go_on)
            return total;
    }
}

std::string read_all(int fd, std::size_t limit)
{
    std::string bytes;
    read_all(fd, limit, [&bytes](std::string_view block) {
        bytes += block;
        return true;
    });
    return bytes;
}

std::string file_contents(int fd)
{
    // Opened anew, its own offset starts at 0 and the caller's stays where it is.
    const int anew = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    if (anew < 0) {
        ADD_FAILURE() << "open /proc/self/fd/" << fd << ": " << std::strerror(errno);
        return {};
    }
    std::string bytes = read_all(anew, default_file_size_limit);
    ::close(anew);
    return bytes;
}
