// SPDX-License-Identifier: MIT
// The built deck started on descriptors a test opened itself.
#include "child_deck.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

std::string proc_file(pid_t pid, const char* name)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

pid_t start_deck_on(const std::optional<args>& argv, int in, int out, std::size_t file_size_limit)
{
    const deck_command command = command_for(argv);
    const pid_t pid = ::fork();
    if (pid < 0)
        ADD_FAILURE() << "fork: " << std::strerror(errno);
    if (pid != 0)
        return pid;
    // Only async-signal-safe calls from here on.
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || !lower_limit(RLIMIT_FSIZE, file_size_limit) ||
        !lower_limit(RLIMIT_CORE, 0))
        ::_exit(126);
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGBUS, SIG_DFL);
    ::execve(command.path, command.argv.data(), environ);
    ::_exit(127);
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
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/deck-test-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        ADD_FAILURE() << "mkostemp: " << std::strerror(errno);
    else
        ::unlink(name.c_str());
    return fd;
}
