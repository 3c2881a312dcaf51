// The places in a graph file's text that its load messages are about, for the preview page to
// show "g.json:4:7" beside each message. A syntax error's line names its place already; an
// error about a node or a parameter names them ("node "a", parameter "width": ..."), and the
// place is that key's in the text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zephrender {

struct PlacedMessage {
    bool error = false;  // an error; otherwise a warning
    std::string file;    // as the line names it
    size_t line = 0;     // from 1; 0 when the message is about no one place
    size_t column = 0;
    std::string message;  // what follows "error: " or "warning: "
    std::string text;     // the whole line, as zeph-render prints it
};

// Each line of a load (`errors` first, then `warnings`) of the graph text `text` whose messages
// start with `fileName`, with its place.
std::vector<PlacedMessage> placeMessages(const std::vector<std::string>& errors,
                                         const std::vector<std::string>& warnings,
                                         std::string_view text, const std::string& fileName);

}  // namespace zephrender
