// Helpers for the zeph-render tests: run the built tool as a user would (arguments, environment,
// working folder) and collect its exit status and both output streams; scratch folders; PNG
// decoding.
#pragma once

#include <fcntl.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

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

struct Result {
    int status = -1;  // the exit status; 128 + the signal when the tool was killed
    std::string out;
    std::string err;
};

// Environment changes for one run: a value sets the variable, nullopt removes it.
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Runs zeph-render with `args`, its standard output and error captured in files of `scratch`.
// A `stdoutFile` sends standard output there instead (such as /dev/full); `out` is then empty.
inline Result runTool(const fs::path& scratch, const std::vector<std::string>& args,
                      const Environment& environment = {}, const fs::path& workingFolder = {},
                      const fs::path& stdoutFile = {}) {
    const fs::path outFile = stdoutFile.empty() ? scratch / ".stdout" : stdoutFile;
    const fs::path errFile = scratch / ".stderr";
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
        std::vector<char*> argv{const_cast<char*>(kTool.c_str())};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(kTool.c_str(), argv.data());
        ::_exit(127);
    }
    Result result;
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child) {
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    result.err = readFile(errFile);
    if (stdoutFile.empty()) {
        result.out = readFile(outFile);
        fs::remove(outFile);
    }
    fs::remove(errFile);
    return result;
}

// A decoded PNG file as 8-bit RGBA rows from the top.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::string rgba;
};

inline std::optional<Image> decodePng(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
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

// A scratch folder per test, removed afterwards.
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "zeph-render-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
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

    fs::path dir_;
};

}  // namespace render_test
