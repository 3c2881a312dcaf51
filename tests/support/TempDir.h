// A fresh temporary folder of the test's own, removed with everything in it on destruction.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace movfx::test {

class TempDir {
public:
    // Made under the system's temporary folder as "<prefix>-<random>"; a name that exists
    // already is never reused. path() is empty when no folder could be made.
    explicit TempDir(const std::string& prefix = "movfx") {
        std::random_device seed;
        std::mt19937_64 random(seed());
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const std::filesystem::path candidate =
                base / (prefix + "-" + std::to_string(random() % 1000000000));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) {
                path_ = candidate;
            }
        }
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ignored);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace movfx::test
