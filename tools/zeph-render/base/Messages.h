// The messages of one graph load: whole lines that name the file, then the node and parameter.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zephrender {

// "node "x"" or "node "x", parameter "y"": where a message is about.
std::string at(const std::string& node, const std::string& param = {});

// "file: error: what" and "file: warning: what": the form of every line about a graph file, the
// load's and the render's alike. `fileName` is terminal-safe already.
std::string errorLine(const std::string& fileName, const std::string& what);
std::string warningLine(const std::string& fileName, const std::string& what);

class Messages {
public:
    // The steps of "did you mean" searches one load may take (a few tenths of a second): a file
    // of many misspelt or long names then gets suggestions for the first of them only.
    static constexpr size_t kSuggestionSteps = size_t{1} << 24;

    // The file name starts every line, made terminal-safe.
    explicit Messages(const std::string& fileName);

    // "file: error: where: what"; an empty `where` leaves out "where: ".
    void error(const std::string& where, const std::string& what);
    // "file:line:column: error: what", for a place in the text.
    void errorAt(const std::string& position, const std::string& what);
    void warning(const std::string& where, const std::string& what);
    // An error that is the tool's lack of memory, not a mistake of the graph.
    void outOfMemory(const std::string& where, const std::string& what);

    bool hasErrors() const { return errorCount_ > 0; }
    // Every error is one of memory: the graph itself is fine.
    bool onlyOutOfMemory() const { return errorCount_ > 0 && memoryErrors_ == errorCount_; }
    // The budget of "did you mean" steps left for this load (see closestMatch).
    size_t* suggestionSteps() { return &suggestionSteps_; }

    // The errors, at most 50 of them and then a line that counts the others.
    std::vector<std::string> takeErrors();
    std::vector<std::string> takeWarnings() { return std::move(warnings_); }

private:
    static constexpr size_t kMaxErrors = 50;

    std::string fileName_;
    std::vector<std::string> errors_;
    std::vector<std::string> warnings_;
    size_t errorCount_ = 0;
    size_t memoryErrors_ = 0;
    size_t suggestionSteps_ = kSuggestionSteps;
};

}  // namespace zephrender
