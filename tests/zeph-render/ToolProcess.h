// zeph-render running in the background for the preview tests, its standard output and error in
// files: started, asked to stop as Ctrl+C asks it (SIGTERM on Linux; Ctrl+Break to its own
// process group on Windows), waited for, and killed when it does not end.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/zeph-render/RenderSupport.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#endif

namespace render_test {

class ToolProcess {
public:
    // Status of a process that had to be killed.
    static constexpr int kKilled = 128 + 9;

    ToolProcess(const std::vector<std::string>& args, const fs::path& errFile,
                const fs::path& outFile) {
#if defined(_WIN32)
        using namespace movfx::test::detail;
        std::wstring commandLine = quoteArgument(widen(kTool));
        for (const std::string& arg : args) {
            commandLine += L" " + quoteArgument(widen(arg));
        }
        const HANDLE out = inheritableFile(outFile);
        const HANDLE err = inheritableFile(errFile);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION process{};
        // A process group of its own, so that Ctrl+Break reaches it alone.
        if (out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
            CreateProcessW(widen(kTool).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                           CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &process)) {
            CloseHandle(process.hThread);
            process_ = process.hProcess;
            id_ = process.dwProcessId;
        }
        for (const HANDLE file : {out, err}) {
            if (file != INVALID_HANDLE_VALUE) {
                CloseHandle(file);
            }
        }
#else
        pid_ = startTool(args, errFile, outFile);
#endif
    }
    ~ToolProcess() {
        if (!exited()) {
            kill();
        }
#if defined(_WIN32)
        if (process_ != nullptr) {
            CloseHandle(process_);
        }
#endif
    }
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    // Whether it has ended (its status is then status()); one that never started has.
    bool exited() {
        if (status_ >= 0) {
            return true;
        }
#if defined(_WIN32)
        DWORD code = 0;
        if (process_ == nullptr) {
            status_ = kKilled;
        } else if (WaitForSingleObject(process_, 0) == WAIT_OBJECT_0 &&
                   GetExitCodeProcess(process_, &code)) {
            status_ = static_cast<int>(code);
        }
#else
        int raw = 0;
        if (pid_ <= 0) {
            status_ = kKilled;
        } else if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        }
#endif
        return status_ >= 0;
    }
    int status() const {
        return status_;
    }

    // Asks it to stop as Ctrl+C does, waits `patience` for it, and kills it after that: its
    // exit status (kKilled when killed).
    int stop(std::chrono::milliseconds patience = std::chrono::seconds(30)) {
        if (exited()) {
            return status_;
        }
#if defined(_WIN32)
        // Only a process sharing this one's console can be sent Ctrl+Break: none under Wine
        // without a terminal, where the caller kills it at once.
        if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, id_)) {
            kill();
            return status_;
        }
#else
        ::kill(pid_, SIGTERM);
#endif
        const auto end = std::chrono::steady_clock::now() + patience;
        while (!exited() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!exited()) {
            kill();
        }
        return status_;
    }

private:
    void kill() {
#if defined(_WIN32)
        if (process_ != nullptr) {
            TerminateProcess(process_, kKilled);
            WaitForSingleObject(process_, INFINITE);
        }
#else
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int raw = 0;
            ::waitpid(pid_, &raw, 0);
        }
#endif
        status_ = kKilled;
    }

#if defined(_WIN32)
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
#else
    pid_t pid_ = -1;
#endif
    int status_ = -1;
};

}  // namespace render_test
