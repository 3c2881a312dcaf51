// The files a preview follows: the graph file and the files it names. Each is remembered by its
// modification time, size and presence; changed() tells when any of them differs. Polling a few
// files a few times a second costs nothing and works the same on every file system (a network
// folder, an editor that saves by renaming a new file into place). On Windows too: a folder's
// change notification (FindFirstChangeNotification) watches whole folders, one handle each, is
// not given by every network share, and would still need this comparison to tell which file
// changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zephrender {

struct CheckedGraph;

class FileWatch {
public:
    // Follows `files` (UTF-8 paths) from their state now on.
    void follow(std::vector<std::string> files);
    // Whether a followed file was changed, made or removed since follow() or the last call that
    // returned true; a change is reported once.
    bool changed();
    const std::vector<std::string>& files() const { return files_; }

private:
    struct Stamp {
        bool present = false;
        int64_t modified = 0;  // in the file clock's ticks
        uint64_t size = 0;
        bool operator==(const Stamp& other) const {
            return present == other.present && modified == other.modified && size == other.size;
        }
    };
    static Stamp stampOf(const std::string& file);

    std::vector<std::string> files_;
    std::vector<Stamp> stamps_;
};

// The files a graph names: the value of every parameter called "path" or ending in "-path"
// ("font-path"), each keyframe's too, resolved against the graph's folder as the nodes resolve
// them, then the files of the "audio" tracks. In file order, without repeats.
std::vector<std::string> filesNamedBy(const CheckedGraph& graph);

}  // namespace zephrender
