/*
 * Reads .cube text into a 3D lookup table of 16-bit values, or gives back a null table and a
 * message. Lines are cut from a block buffer, split into words and handed on by their first word:
 * keyword lines set the size or the domain, the others are table rows. The first problem recorded
 * ends the reading, and its text carries a line number. The size line must come before the rows
 * because it allocates the table they fill; the row count and the domain can only be judged once
 * the file has ended.
 */
#include "CubeFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/Files.h"

namespace movfx::media {
namespace {

// Longer lines are no .cube lines: a table row is three numbers.
constexpr size_t kLongestLine = 1024;

// Counting '\r' as space lets files with CRLF line ends parse the same, since nextLine strips only
// the '\n'.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The line's words up to a "#", at most `most`; false when there are more.
bool splitWords(std::string_view line, std::vector<std::string_view>& words, size_t most) {
    // The words are views into the line, so they hold only until the caller changes that string.
    words.clear();
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && isSpace(line[at])) {
            ++at;
        }
        if (at == line.size() || line[at] == '#') {
            break;
        }
        size_t end = at;
        // A "#" also ends a word it touches: "0.5#x" yields "0.5", and the next pass stops at the
        // "#".
        while (end < line.size() && !isSpace(line[end]) && line[end] != '#') {
            ++end;
        }
        if (words.size() == most) {
            return false;
        }
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return true;
}

// The whole word must be a finite number: "1.5x" stops early, "1e999" is out of range and "inf" is
// not finite, so all three are refused. from_chars ignores the locale, so the decimal sign is
// always a point.
bool readNumber(std::string_view word, double& value) {
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    return error == std::errc() && stop == end && std::isfinite(value);
}

// Holds the state of one reading, its counters and first problem included, so each file takes a
// new parser. The file is borrowed and stays open.
class CubeParser {
public:
    explicit CubeParser(std::FILE* file) : file_(file) {}

    CubeRead run() {
        auto lut = std::make_shared<CubeLut>();
        lut_ = lut.get();
        std::string line;
        while (nextLine(line)) {
            // nextLine also returns true for a line it refused, so the problem has to be tested
            // before the line is used.
            if (!problem_.empty()) {
                break;
            }
            // Four words are a keyword with three numbers; a row of four words also passes here
            // and is refused by takeRow, with its count.
            if (!splitWords(line, words_, 4)) {
                fail("more than a row's three numbers");
                break;
            }
            if (!words_.empty() && !takeLine()) {
                break;
            }
        }
        if (problem_.empty()) {
            finish();
        }
        if (!problem_.empty()) {
            return {nullptr, problem_};
        }
        return {std::move(lut), {}};
    }

private:
    // False at the end of the file. A line too long to be a .cube line, or one holding a zero
    // byte, is refused.
    bool nextLine(std::string& line) {
        line.clear();
        bool any = false;
        for (;;) {
            if (at_ == held_) {
                held_ = std::fread(buffer_, 1, sizeof buffer_, file_);
                at_ = 0;
                // A last line without '\n' is still delivered, because "any" is already set when
                // the data runs out.
                if (held_ == 0) {
                    break;
                }
            }
            any = true;
            const char c = buffer_[at_++];
            if (c == '\n') {
                break;
            }
            line += c;
            if (line.size() > kLongestLine) {
                ++lineNumber_;
                fail("a line longer than " + std::to_string(kLongestLine) + " characters");
                return true;
            }
        }
        if (!any) {
            return false;
        }
        ++lineNumber_;
        if (line.find('\0') != std::string::npos) {
            fail("a zero byte: this is no .cube text");
        }
        return true;
    }

    void fail(const std::string& what) {
        problem_ = "line " + std::to_string(lineNumber_) + ": " + what;
    }

    bool takeLine() {
        const std::string_view key = words_[0];
        if (key == "TITLE") {
            return true;  // the rest of the line is the title: not read
        }
        if (key == "LUT_3D_SIZE") {
            return takeSize();
        }
        if (key == "DOMAIN_MIN" || key == "DOMAIN_MAX") {
            return takeDomain(key == "DOMAIN_MIN" ? lut_->domainMin : lut_->domainMax);
        }
        if (key == "LUT_3D_INPUT_RANGE") {
            return takeRange();
        }
        if (key == "LUT_1D_SIZE") {
            fail("a 1D LUT: the node takes 3D LUTs (LUT_3D_SIZE)");
            return false;
        }
        // Numbers never start with a capital or an underscore, so such a word is reported as a
        // keyword. Anything else, lowercase words included, goes to takeRow and fails there as
        // "not a number".
        if (!key.empty() && ((key[0] >= 'A' && key[0] <= 'Z') || key[0] == '_')) {
            fail("an unknown keyword " + std::string(key));
            return false;
        }
        return takeRow();
    }

    bool takeSize() {
        // Read as a double and then tested for wholeness, so "33.0" is accepted as 33 and "33.5"
        // is not.
        double size = 0.0;
        if (words_.size() != 2 || !readNumber(words_[1], size) || size != std::floor(size)) {
            fail("LUT_3D_SIZE takes one whole number");
            return false;
        }
        if (lut_->size != 0 || rows_ > 0) {
            fail(lut_->size != 0 ? "LUT_3D_SIZE given twice" : "LUT_3D_SIZE after the table");
            return false;
        }
        // This must precede the cast and the allocation: it keeps the value within uint32_t and
        // the table at no more than 256 * 256 * 256 * 3 values.
        if (size < CubeLut::kSmallestSize || size > CubeLut::kLargestSize) {
            fail("LUT_3D_SIZE is from 2 to 256, got " + std::string(words_[1]));
            return false;
        }
        lut_->size = static_cast<uint32_t>(size);
        sizeLine_ = lineNumber_;
        const size_t entries = size_t{lut_->size} * lut_->size * lut_->size;
        // Three values per entry: size 33 gives 35937 entries and 107811 values. The row checks
        // later derive the entry count from this length.
        lut_->table.resize(entries * 3);
        return true;
    }

    bool takeDomain(float* bound) {
        domainLine_ = lineNumber_;
        if (words_.size() != 4) {
            fail(std::string(words_[0]) + " takes three numbers");
            return false;
        }
        for (size_t c = 0; c < 3; ++c) {
            double value = 0.0;
            if (!readNumber(words_[1 + c], value)) {
                fail("not a number: " + std::string(words_[1 + c]));
                return false;
            }
            bound[c] = static_cast<float>(value);
        }
        return true;
    }

    // Sets one range for all three channels, in the same bounds DOMAIN_MIN and DOMAIN_MAX write,
    // so the later line in the file wins.
    bool takeRange() {
        double low = 0.0, high = 0.0;
        if (words_.size() != 3 || !readNumber(words_[1], low) || !readNumber(words_[2], high)) {
            fail("LUT_3D_INPUT_RANGE takes two numbers");
            return false;
        }
        domainLine_ = lineNumber_;
        std::fill(std::begin(lut_->domainMin), std::end(lut_->domainMin), float(low));
        std::fill(std::begin(lut_->domainMax), std::end(lut_->domainMax), float(high));
        return true;
    }

    bool takeRow() {
        double values[3] = {0.0, 0.0, 0.0};
        // Words are parsed before they are counted, so a stray word is reported as no number
        // rather than as a short row.
        for (size_t c = 0; c < words_.size() && c < 3; ++c) {
            if (!readNumber(words_[c], values[c])) {
                fail("not a number: " + std::string(words_[c]));
                return false;
            }
        }
        if (words_.size() != 3) {
            fail("a table row is three numbers, got " + std::to_string(words_.size()));
            return false;
        }
        if (lut_->size == 0) {
            fail("a table row before LUT_3D_SIZE");
            return false;
        }
        const size_t entries = lut_->table.size() / 3;
        // Tested before the write, since rows_ is the index of the next entry and the last valid
        // one is entries - 1.
        if (rows_ == entries) {
            fail("more rows than LUT_3D_SIZE " + std::to_string(lut_->size) + " gives (" +
                 std::to_string(entries) + ")");
            return false;
        }
        for (size_t c = 0; c < 3; ++c) {
            // What a picture can show: 0 to 1.
            lut_->table[rows_ * 3 + c] =
                static_cast<uint16_t>(std::lround(std::clamp(values[c], 0.0, 1.0) * 65535.0));
        }
        ++rows_;
        return true;
    }

    void finish() {
        if (lut_->size == 0) {
            fail("no LUT_3D_SIZE: this is no 3D LUT");
            return;
        }
        const size_t entries = lut_->table.size() / 3;
        if (rows_ != entries) {
            // The message points at the line that set the size, not at the end of the file.
            lineNumber_ = sizeLine_;
            fail("LUT_3D_SIZE " + std::to_string(lut_->size) + " needs " + std::to_string(entries) +
                 " rows, the file holds " + std::to_string(rows_));
            return;
        }
        for (size_t c = 0; c < 3; ++c) {
            // Checked only now because the two bounds may come on separate lines in either order.
            // Equal bounds are refused too, as they leave a domain of no width.
            if (!(lut_->domainMin[c] < lut_->domainMax[c])) {
                lineNumber_ = domainLine_;
                fail("the domain's minimum is not below its maximum");
                return;
            }
        }
    }

    std::FILE* file_;
    char buffer_[16384];
    size_t held_ = 0;
    size_t at_ = 0;
    CubeLut* lut_ = nullptr;
    std::vector<std::string_view> words_;
    size_t lineNumber_ = 0;
    // Lines of the size and of the latest domain or range keyword, kept for the messages of
    // finish.
    size_t sizeLine_ = 0;
    size_t domainLine_ = 0;
    size_t rows_ = 0;
    std::string problem_;
};

}  // namespace

// Reads from the file's current position and leaves closing it to the caller.
CubeRead readCube(std::FILE* file) {
    return CubeParser(file).run();
}

CubeRead readCubeFile(const std::u16string& path) {
    std::FILE* file = platform::openFile(path, "rb");
    if (file == nullptr) {
        return {nullptr, "the file cannot be opened"};
    }
    // Parsing allocates and may throw; the file is closed on that path too before the exception
    // goes on.
    try {
        CubeRead read = readCube(file);
        std::fclose(file);
        return read;
    } catch (...) {
        std::fclose(file);
        throw;
    }
}

}  // namespace movfx::media
