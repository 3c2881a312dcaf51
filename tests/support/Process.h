// Running a program as a user would (arguments, environment changes, working folder) with its
// standard output and error sent to files; fork and exec on Linux, CreateProcessW on Windows.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace movfx::test {

// Environment changes for one run: a value sets the variable, nullopt removes it.
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

#if defined(_WIN32)
namespace detail {

// The test paths and arguments are ASCII or UTF-8.
inline std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
    return wide;
}

// One argument as the C runtime's command-line parser reads it back: quoted when it holds a
// space, a tab or a quote (or is empty), a quote escaped, and the backslashes before a quote
// doubled.
inline std::wstring quoteArgument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
        return arg;
    }
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(2 * backslashes, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

inline HANDLE inheritableFile(const std::filesystem::path& path) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace detail
#else
// In a child after fork: runs `program` with `args` in place of this process; a program that
// cannot be started ends the child with status 127.
[[noreturn]] inline void execProgram(const std::string& program,
                                     const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}
#endif

// Runs `program` with `args`; its exit status, or -1 when it could not be started or waited for.
// On Linux a program killed by a signal gives 128 + the signal; on Windows a crash gives its
// exception code as the exit status.
inline int runProcess(const std::string& program, const std::vector<std::string>& args,
                      const EnvironmentChanges& environment,
                      const std::filesystem::path& workingFolder,
                      const std::filesystem::path& outFile, const std::filesystem::path& errFile) {
#if defined(_WIN32)
    std::wstring commandLine = detail::quoteArgument(detail::widen(program));
    for (const std::string& arg : args) {
        commandLine += L" " + detail::quoteArgument(detail::widen(arg));
    }
    // The child inherits this process's environment: change it for the start, then put it back.
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved;
    for (const auto& [name, value] : environment) {
        const std::wstring wideName = detail::widen(name);
        std::optional<std::wstring> old;
        const DWORD length = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
        if (length > 0) {
            std::wstring text(length, L'\0');
            text.resize(GetEnvironmentVariableW(wideName.c_str(), text.data(), length));
            old = text;
        }
        saved.emplace_back(wideName, old);
        SetEnvironmentVariableW(wideName.c_str(), value ? detail::widen(*value).c_str() : nullptr);
    }
    const HANDLE out = detail::inheritableFile(outFile);
    const HANDLE err = detail::inheritableFile(errFile);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const std::wstring wideProgram = detail::widen(program);
    const bool started =
        out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
        CreateProcessW(wideProgram.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup, &process);
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
        SetEnvironmentVariableW(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
    }
    for (const HANDLE file : {out, err}) {
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        }
    }
    if (!started) {
        return -1;
    }
    DWORD status = 0;
    const bool ended = WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ended ? static_cast<int>(status) : -1;
#else
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
            ::_exit(126);
        }
        for (const auto& [name, value] : environment) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        if (!workingFolder.empty() && ::chdir(workingFolder.c_str()) != 0) {
            ::_exit(126);
        }
        execProgram(program, args);
    }
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child) {
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return -1;
#endif
}

}  // namespace movfx::test
