// Helpers for the zeph-render tests: run the built tool as a user would (arguments, environment,
// working folder) and collect its exit status and both output streams; scratch folders; PNG
// decoding.
#pragma once

#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#endif

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace render_test {

namespace fs = std::filesystem;

inline const std::string kTool = ZEPH_RENDER;
inline const std::string kTestPlugin = RENDER_TEST_PLUGIN;
inline const std::string kModule = MOVFX_MODULE_PATH;

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A path as the tool shows it between quotes: as it stands, Windows' backslashes single.
inline std::string shownQuoted(const fs::path& path) {
    return path.string();
}

struct Result {
    int status = -1;  // the exit status (see movfx::test::runProcess for a crash)
    std::string out;
    std::string err;
};

using Environment = movfx::test::EnvironmentChanges;

// Runs zeph-render with `args`, its standard output and error captured in files of `scratch`.
// A `stdoutFile` sends standard output there instead (such as /dev/full); `out` is then empty.
inline Result runTool(const fs::path& scratch, const std::vector<std::string>& args,
                      const Environment& environment = {}, const fs::path& workingFolder = {},
                      const fs::path& stdoutFile = {}) {
    const fs::path outFile = stdoutFile.empty() ? scratch / ".stdout" : stdoutFile;
    const fs::path errFile = scratch / ".stderr";
    Result result;
    result.status =
        movfx::test::runProcess(kTool, args, environment, workingFolder, outFile, errFile);
    result.err = readFile(errFile);
    if (stdoutFile.empty()) {
        result.out = readFile(outFile);
        fs::remove(outFile);
    }
    fs::remove(errFile);
    return result;
}

#if !defined(_WIN32)
// Starts zeph-render with its standard error in a file (and its standard output, when `outFile`
// is given) and returns at once; the process's id.
inline pid_t startTool(const std::vector<std::string>& args, const fs::path& errFile,
                       const fs::path& outFile = {}) {
    const pid_t child = ::fork();
    if (child == 0) {
        // A test that ends early, or is killed, leaves no render or preview running.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = ::open("/dev/null", O_RDWR);
        const int out =
            outFile.empty() ? null : ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(null, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        movfx::test::execProgram(kTool, args);
    }
    return child;
}
#endif

// A decoded PNG file as 8-bit RGBA rows from the top.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::string rgba;
};

inline std::optional<Image> decodePng(const fs::path& path) {
#if defined(_WIN32)
    std::FILE* file = _wfopen(path.c_str(), L"rb");  // a narrow name is in the ANSI code page
#else
    std::FILE* file = std::fopen(path.c_str(), "rb");
#endif
    if (file == nullptr) {
        return std::nullopt;
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, &std::fclose);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_stdio(&image, file)) {
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    Image decoded;
    decoded.width = image.width;
    decoded.height = image.height;
    decoded.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return decoded;
}

inline std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    if (fs::is_directory(folder)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Waits until `ready` holds, looking every 5 ms, `limit` at most: whether it held. A test that
// signals a render waits so for what it can see of its progress, not for a fixed time.
inline bool waitUntil(const std::function<bool()>& ready,
                      std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The bytes of the files in `folder` whose names end with `ending` (".partial": the file a
// render is writing).
inline uintmax_t bytesOf(const fs::path& folder, const std::string& ending) {
    uintmax_t bytes = 0;
    for (const std::string& name : filesIn(folder)) {
        std::error_code ec;
        const uintmax_t size = fs::file_size(folder / name, ec);
        if (!ec && name.size() >= ending.size() &&
            name.compare(name.size() - ending.size(), ending.size(), ending) == 0) {
            bytes += size;
        }
    }
    return bytes;
}

#if !defined(_WIN32)
// Whether process `child` has its handlers of SIGINT and SIGTERM in place: both in the SigCgt
// mask of /proc/PID/status.
inline bool catchesInterrupts(pid_t child) {
    std::ifstream status("/proc/" + std::to_string(child) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
            const unsigned long long both = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
            return (caught & both) == both;
        }
    }
    return false;
}
#endif

// A scratch folder per test, removed afterwards.
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temp_.path().empty());
        dir_ = temp_.path();
    }
    // Writes a graph file into the scratch folder and returns its path.
    std::string graph(const std::string& text, const std::string& name = "g.json") {
        writeFile(dir_ / name, text);
        return (dir_ / name).string();
    }
    Result run(const std::vector<std::string>& args, const Environment& environment = {},
               const fs::path& workingFolder = {}) {
        return runTool(dir_, args, environment, workingFolder);
    }
    // With the test plug-in module.
    Result runTest(std::vector<std::string> args, const Environment& environment = {},
                   const fs::path& workingFolder = {}) {
        args.insert(args.begin(), {"--plugin", kTestPlugin});
        return runTool(dir_, args, environment, workingFolder);
    }

    movfx::test::TempDir temp_{"zeph-render"};
    fs::path dir_;
};

// The scratch folder's fixture under each room's name, so that a room's tests are picked by name
// as by label (ctest -R GraphRoomTest, ctest -L graph).
class BaseRoomTest : public ScratchTest {};
class ModulesRoomTest : public ScratchTest {};
class GraphRoomTest : public ScratchTest {};
class RenderRoomTest : public ScratchTest {};
class OutputsRoomTest : public ScratchTest {};
class FarmRoomTest : public ScratchTest {};
class CliRoomTest : public ScratchTest {};

}  // namespace render_test
