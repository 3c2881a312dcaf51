#include "tools/zeph-render/base/Messages.h"

#include <utility>

#include "tools/zeph-render/base/Text.h"

namespace zephrender {

std::string at(const std::string& node, const std::string& param) {
    std::string where = "node " + quote(node);
    if (!param.empty()) {
        where += ", parameter " + quote(param);
    }
    return where;
}

std::string errorLine(const std::string& fileName, const std::string& what) {
    return fileName + ": error: " + what;
}

std::string warningLine(const std::string& fileName, const std::string& what) {
    return fileName + ": warning: " + what;
}

Messages::Messages(const std::string& fileName) : fileName_(terminalSafe(fileName)) {}

// Every line is made terminal-safe as a whole: its parts quote what they take from outside, and
// a text that did not (a JSON library's "last read" bytes) cannot reach the terminal raw either.
void Messages::error(const std::string& where, const std::string& what) {
    ++errorCount_;
    if (errors_.size() < kMaxErrors) {
        errors_.push_back(
            terminalSafe(errorLine(fileName_, where.empty() ? what : where + ": " + what)));
    }
}

void Messages::errorAt(const std::string& position, const std::string& what) {
    ++errorCount_;
    if (errors_.size() < kMaxErrors) {
        errors_.push_back(terminalSafe(fileName_ + position + ": error: " + what));
    }
}

void Messages::outOfMemory(const std::string& where, const std::string& what) {
    ++memoryErrors_;
    error(where, what);
}

void Messages::warning(const std::string& where, const std::string& what) {
    warnings_.push_back(
        terminalSafe(warningLine(fileName_, where.empty() ? what : where + ": " + what)));
}

std::vector<std::string> Messages::takeErrors() {
    std::vector<std::string> errors = std::move(errors_);
    if (errorCount_ > errors.size()) {
        errors.push_back(errorLine(
            fileName_, "... and " + std::to_string(errorCount_ - errors.size()) + " more errors"));
    }
    return errors;
}

}  // namespace zephrender
