// SPDX-License-Identifier: MIT
// start_as [-0 ARG0] PROGRAM [ARG...]: runs the Windows PROGRAM with the arguments given and
// argument 0 of the caller's choosing (PROGRAM by default), on this process's standard
// streams, and exits with its status: what qemu-user's -0 does, for a program that Wine
// starts, to which Wine gives its Windows path as argument 0 whatever it was invoked as.
// A PROGRAM path that starts with / is the host's, which Wine's drive Z: shows.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <shellapi.h>

#include <cwchar>
#include <string>

namespace {

// One argument as the C library's parser of a command line takes it back.
void append_quoted(std::wstring& line, const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them.
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

int fail(const wchar_t* what)
{
    std::fwprintf(stderr, L"start_as: %ls failed (error %lu)\n", what, ::GetLastError());
    return 125;
}

} // namespace

int main()
{
    int count = 0;
    wchar_t** const words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (words == nullptr)
        return fail(L"CommandLineToArgvW");
    int at = 1;
    const wchar_t* argument0 = nullptr;
    if (at + 1 < count && std::wcscmp(words[at], L"-0") == 0) {
        argument0 = words[at + 1];
        at += 2;
    }
    if (at >= count) {
        std::fputws(L"usage: start_as [-0 ARG0] PROGRAM [ARG...]\n", stderr);
        return 125;
    }
    std::wstring program = words[at++];
    if (program.front() == L'/') {
        for (wchar_t& c : program)
            if (c == L'/')
                c = L'\\';
        program.insert(0, L"Z:");
    }
    // Argument 0 is taken up to its closing quote, with no escapes.
    std::wstring line = L"\"" + std::wstring(argument0 != nullptr ? argument0 : program.c_str()) + L"\"";
    for (; at < count; ++at) {
        line += L' ';
        append_quoted(line, words[at]);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Wine on a busy machine now and then fails to start a process (ERROR_INTERNAL_ERROR)
    // before the program has run at all: that is tried again.
    int attempts = 0;
    while (::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                            &startup, &process) == FALSE) {
        if (::GetLastError() != ERROR_INTERNAL_ERROR || ++attempts == 5)
            return fail(L"CreateProcess");
        ::Sleep(200);
    }
    DWORD status = 0;
    if (::WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0 ||
        !::GetExitCodeProcess(process.hProcess, &status))
        return fail(L"waiting for the program");
    return static_cast<int>(status);
}
