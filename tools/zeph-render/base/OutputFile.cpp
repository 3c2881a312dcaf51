#include "tools/zeph-render/base/OutputFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

#include "platform/ToolFiles.h"
#include "platform/ToolSystem.h"
#include "tools/zeph-render/base/OutputName.h"
#include "tools/zeph-render/base/Text.h"

namespace zephrender {
namespace {

namespace fs = std::filesystem;

// The name a chain of symbolic links leads to, each relative one taken in its link's folder:
// that file is replaced and the links stay (renaming over a link would replace the link, and
// /dev/stdout is one). 40 links at most, as the system follows.
std::string followLinks(const std::string& name) {
    fs::path path = platform::toPath(name);
    std::error_code ec;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(path, ec)); ++hops) {
        const fs::path target = fs::read_symlink(path, ec);
        if (ec) {
            break;
        }
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return platform::fromPath(path);
}

// Eight letters and digits, different for every file of every render: the temporary file is
// created new under that name, and another is drawn when the name is taken.
std::string uniqueTag() {
    static std::atomic<uint64_t> counter{0};
    uint64_t bits = counter.fetch_add(1) * 0x9E3779B97F4A7C15ull;
    bits ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    try {
        std::random_device device;
        bits ^= (uint64_t{device()} << 32) ^ device();
    } catch (...) {
        // No random source: the clock and the counter, and a new draw while a name is taken.
    }
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string tag;
    for (int i = 0; i < 8; ++i) {
        tag += kDigits[bits % 36];
        bits /= 36;
    }
    return tag;
}

std::string cannotWrite(const std::string& name, const std::string& reason) {
    return "cannot write " + quote(name) + ": " + reason;
}

// Why a name of this kind takes no output file, or null.
const char* refusalOf(platform::FileKind kind) {
    switch (kind) {
        case platform::FileKind::kFolder:
            return "it is a folder";
        case platform::FileKind::kOther:
            return "it is neither a file, a FIFO nor a character device";
        default:
            return nullptr;
    }
}

}  // namespace

std::string outputRefusal(const std::string& name) {
    const char* refusal = refusalOf(platform::fileKind(followLinks(name)));
    return refusal != nullptr ? cannotWrite(name, refusal) : std::string();
}

bool isStreamTarget(const std::string& name) {
    return platform::fileKind(followLinks(name)) == platform::FileKind::kStream;
}

OutputFile::~OutputFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
    if (!temporary_.empty()) {
        platform::removeFile(temporary_);
    }
}

bool OutputFile::open(const std::string& name, bool overwrite, std::string& error) {
    name_ = name;
    overwrite_ = overwrite;
    target_ = followLinks(name);
    const platform::FileKind kind = platform::fileKind(target_);
    if (const char* refusal = refusalOf(kind)) {
        error = cannotWrite(name, refusal);
        return false;
    }
    if (kind == platform::FileKind::kStream) {
        stream_ = true;
        file_ = platform::openStream(target_, platform::interrupted);
        if (file_ == nullptr) {
            error = cannotWrite(name, errno == EINTR ? "interrupted while waiting for a reader"
                                                     : std::strerror(errno));
            return false;
        }
        return true;
    }
    const fs::path parent = platform::toPath(target_).parent_path();
    std::error_code ec;
    if (!parent.empty()) {
        fs::create_directories(parent, ec);  // a failure shows when the file is created
    }
    for (int attempt = 0; attempt < 64 && file_ == nullptr; ++attempt) {
        temporary_ = temporaryName(target_, uniqueTag());
        file_ = platform::createNewFile(temporary_);
        if (file_ == nullptr && errno != EEXIST) {
            break;
        }
    }
    if (file_ == nullptr) {
        error = cannotWrite(name, std::strerror(errno));
        temporary_.clear();  // not made: nothing to remove
        return false;
    }
    return true;
}

bool OutputFile::commit(std::string& error) {
    std::FILE* file = std::exchange(file_, nullptr);
    if (file == nullptr) {
        error = cannotWrite(name_, "it is not open");
        return false;
    }
    errno = 0;
    bool ok = std::fflush(file) == 0 && std::ferror(file) == 0;
    int problem = errno;
    ok = std::fclose(file) == 0 && ok;
    problem = problem != 0 ? problem : errno;
    if (!ok) {
        error = cannotWrite(name_, problem != 0 ? std::strerror(problem) : "a write failed");
        return false;  // the destructor removes the temporary file
    }
    if (stream_) {
        return true;
    }
    // Never over what has become something other than a file meanwhile (a FIFO, a device).
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(platform::toPath(target_), ec);
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_symlink(status)) {
        error = cannotWrite(name_, "it is no longer a file");
        return false;
    }
    bool exists = false;
    std::string reason;
    if (!platform::replaceFile(temporary_, target_, overwrite_, exists, reason)) {
        error = exists ? quote(name_) +
                             " was made by another program during the render and is kept: add -y "
                             "to overwrite"
                       : cannotWrite(name_, reason);
        return false;
    }
    temporary_.clear();
    return true;
}

bool writeWholeFile(const std::string& name, const uint8_t* bytes, size_t size, bool overwrite,
                    std::string& error) {
    OutputFile out;
    if (!out.open(name, overwrite, error)) {
        return false;
    }
    std::string reason;
    if (!writeBytes(out.file(), bytes, size, reason)) {
        error = cannotWrite(name, reason);
        return false;
    }
    return out.commit(error);
}

bool writeBytes(std::FILE* file, const uint8_t* bytes, size_t size, std::string& error) {
    if ((size > 0 && std::fwrite(bytes, 1, size, file) != size) || std::fflush(file) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace zephrender
