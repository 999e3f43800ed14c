// SPDX-License-Identifier: MIT
// The operating system on Windows: the standard streams' handles, read and written with
// ReadFile and WriteFile. Nothing is mapped (system.hpp's maps_files): a file is read in
// blocks until mapping one measures better on Windows itself.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include "system.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace deck::os {

namespace {

// ReadFile and WriteFile count in 32 bits; deck's blocks are far smaller anyway.
constexpr std::size_t largest_transfer = std::size_t{1} << 30;

// The failures a read, a write or a query of deck can meet, as the errno values whose
// reasons the C library words, mostly as Microsoft's C library maps them itself. Where it
// gives a device's failure the reason "Permission denied", or an unknown failure "Invalid
// argument", a failed transfer is an I/O error here.
int errno_of(DWORD error) noexcept
{
    switch (error) {
    case ERROR_INVALID_HANDLE:
    case ERROR_INVALID_TARGET_HANDLE:
    case ERROR_DIRECT_ACCESS_HANDLE:
        return EBADF;
    case ERROR_ACCESS_DENIED:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    // A reader gone from the pipe (Wine tells it as a pipe not connected): as the write of a
    // pipe without a reader on POSIX.
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
        return EPIPE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NOT_ENOUGH_QUOTA:
        return ENOMEM;
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK:
        return EINVAL;
    default:
        return EIO;
    }
}

// The handle behind a standard stream, which the process may not have (a stream the parent
// left closed), or null; deck opens no other file.
HANDLE handle_of(descriptor fd) noexcept
{
    DWORD stream = 0;
    switch (fd) {
    case 0:
        stream = STD_INPUT_HANDLE;
        break;
    case 1:
        stream = STD_OUTPUT_HANDLE;
        break;
    case 2:
        stream = STD_ERROR_HANDLE;
        break;
    default:
        return nullptr;
    }
    HANDLE handle = ::GetStdHandle(stream);
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

// Windows' BOOL, as C++'s.
bool succeeded(WINBOOL result) noexcept
{
    return result != FALSE;
}

// A handle of the file system, a file or a directory; not a pipe, a console or a device.
bool on_disk(HANDLE handle) noexcept
{
    return ::GetFileType(handle) == FILE_TYPE_DISK;
}

} // namespace

void prepare_standard_streams(std::size_t /*pipe_buffer*/) noexcept
{
    // Only stderr goes through the C library's streams, and deck writes its messages with
    // line ends of one byte, as on every other system. The C library opens a descriptor
    // for a standard stream only where the process has its handle. A pipe's buffer is set
    // when the pipe is made, by its maker.
    for (const descriptor fd : {0, 1, 2})
        if (handle_of(fd) != nullptr)
            static_cast<void>(::_setmode(fd, _O_BINARY));
}

transfer read(descriptor fd, char* dest, std::size_t room) noexcept
{
    HANDLE handle = handle_of(fd);
    if (handle == nullptr)
        return {0, EBADF};
    for (;;) {
        DWORD got = 0;
        if (succeeded(::ReadFile(handle, dest, static_cast<DWORD>(std::min(room, largest_transfer)), &got,
                                 nullptr)))
            return {got, 0};
        const DWORD error = ::GetLastError();
        // The writer of a pipe has closed it: the end of input.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
            return {0, 0};
        if (error != ERROR_OPERATION_ABORTED)
            return {0, errno_of(error)};
    }
}

transfer write(descriptor fd, const char* bytes, std::size_t count) noexcept
{
    HANDLE handle = handle_of(fd);
    if (handle == nullptr)
        return {0, EBADF};
    for (;;) {
        DWORD put = 0;
        if (succeeded(::WriteFile(handle, bytes, static_cast<DWORD>(std::min(count, largest_transfer)), &put,
                                  nullptr)))
            return put > 0 ? transfer{put, 0} : transfer{0, EIO};
        const DWORD error = ::GetLastError();
        if (error != ERROR_OPERATION_ABORTED)
            return {0, errno_of(error)};
    }
}

int close(descriptor fd) noexcept
{
    HANDLE handle = handle_of(fd);
    if (handle == nullptr)
        return EBADF;
    return succeeded(::CloseHandle(handle)) ? 0 : errno_of(::GetLastError());
}

int status(descriptor fd, file_status& status) noexcept
{
    HANDLE handle = handle_of(fd);
    if (handle == nullptr)
        return EBADF;
    ::SetLastError(NO_ERROR);
    const DWORD type = ::GetFileType(handle);
    if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR)
        return errno_of(::GetLastError());
    status = {};
    if (type == FILE_TYPE_PIPE)
        status.kind = file_kind::pipe;
    if (type != FILE_TYPE_DISK)
        return 0;
    FILE_STANDARD_INFO standard{};
    if (!succeeded(::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)))
        return errno_of(::GetLastError());
    if (standard.Directory != FALSE)
        return 0;
    status.kind = file_kind::regular;
    status.size = standard.EndOfFile.QuadPart;
    // The volume's serial number and the file's id. Windows 7 knows only the older query,
    // which Wine answers for a file but not for a standard stream the shell redirected.
    FILE_ID_INFO id{};
    BY_HANDLE_FILE_INFORMATION information{};
    if (succeeded(::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id))) {
        static_assert(sizeof id.FileId.Identifier == 2 * sizeof(std::uint64_t));
        status.identity.volume = id.VolumeSerialNumber;
        std::memcpy(&status.identity.id_high, id.FileId.Identifier + 8, 8);
        std::memcpy(&status.identity.id_low, id.FileId.Identifier, 8);
        status.identified = true;
    } else if (succeeded(::GetFileInformationByHandle(handle, &information))) {
        status.identity.volume = information.dwVolumeSerialNumber;
        status.identity.id_low =
            (std::uint64_t{information.nFileIndexHigh} << 32) | std::uint64_t{information.nFileIndexLow};
        status.identified = true;
    }
    return 0;
}

int offset(descriptor fd, file_offset& at) noexcept
{
    HANDLE handle = handle_of(fd);
    if (handle == nullptr)
        return EBADF;
    if (!on_disk(handle))
        return ESPIPE;
    LARGE_INTEGER now{};
    if (!succeeded(::SetFilePointerEx(handle, LARGE_INTEGER{}, &now, FILE_CURRENT)))
        return errno_of(::GetLastError());
    at = now.QuadPart;
    return 0;
}

// The C library's parse of the command line into UTF-16 words, as it makes argv (msvcrt and
// the UCRT's import library both have it; mingw-w64 declares it in no public header).
struct wide_startup_info {
    int new_mode;
};
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the C library's own name
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment, int expand_wildcards,
                              wide_startup_info* startup);

// The C library's argv comes through the ANSI code page, whose best-fit mapping makes
// look-alikes of what it cannot hold: a fullwidth hyphen and s become "-s". The C library
// splits the UTF-16 command line again, by the same rules, and the words are turned into
// UTF-8 in one block kept for the whole run; a lone surrogate, which UTF-8 cannot hold,
// becomes U+FFFD.
void utf8_arguments(int& argc, char**& argv) noexcept
{
    int count = 0;
    wchar_t** wide = nullptr;
    wchar_t** environment = nullptr;
    wide_startup_info startup{};
    bool converts = __wgetmainargs(&count, &wide, &environment, 0, &startup) == 0 && wide != nullptr;
    const auto convert = [&](int at, char* dest, std::size_t room) {
        return ::WideCharToMultiByte(CP_UTF8, 0, wide[at], -1, dest, static_cast<int>(room), nullptr,
                                     nullptr);
    };
    // The pointers, then each argument with its closing null.
    std::size_t bytes = (static_cast<std::size_t>(count) + 1) * sizeof(char*);
    for (int at = 0; converts && at < count; ++at) {
        const int length = convert(at, nullptr, 0);
        converts = length > 0;
        bytes += static_cast<std::size_t>(length);
    }
    auto* const utf8 = converts ? static_cast<char**>(::HeapAlloc(::GetProcessHeap(), 0, bytes)) : nullptr;
    if (utf8 == nullptr) {
        static_cast<void>(std::fprintf(stderr, "%s: reading the command line: %s\n", argc > 0 ? argv[0] : "",
                                       std::strerror(ENOMEM)));
        std::exit(EXIT_FAILURE);
    }
    char* next = reinterpret_cast<char*>(utf8 + count + 1);
    for (int at = 0; at < count; ++at) {
        utf8[at] = next;
        next += convert(at, next, static_cast<std::size_t>(reinterpret_cast<char*>(utf8) + bytes - next));
    }
    utf8[count] = nullptr;
    argc = count;
    argv = utf8;
}

} // namespace deck::os
