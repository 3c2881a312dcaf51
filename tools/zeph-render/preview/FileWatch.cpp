/*
 * Tells which files a graph depends on and notices when one of them changes, by comparing stored
 * stamps with fresh ones. follow() fills files_ and stamps_ side by side, and changed() relies on
 * equal indexes meaning the same file. No lock guards the two lists, so calls on one object must
 * not overlap.
 */
#include "tools/zeph-render/preview/FileWatch.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/ToolFiles.h"
#include "platform/Utf8.h"
#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/Graph.h"

namespace zephrender {

FileWatch::Stamp FileWatch::stampOf(const std::string& file) {
    Stamp stamp;
    stamp.present = platform::fileStamp(file, stamp.modified, stamp.size);
    return stamp;
}

void FileWatch::follow(std::vector<std::string> files) {
    files_ = std::move(files);
    stamps_.clear();
    for (const std::string& file : files_) {
        stamps_.push_back(stampOf(file));
    }
}

bool FileWatch::changed() {
    bool any = false;
    for (size_t i = 0; i < files_.size(); ++i) {
        const Stamp now = stampOf(files_[i]);
        // The loop goes on after the first difference, so that two files saved together give one
        // report instead of a second one at the next call.
        if (!(now == stamps_[i])) {
            stamps_[i] = now;
            any = true;
        }
    }
    return any;
}

namespace {

// The suffix needs something before it: "font-path" passes, while "-path" alone and "fontpath" do
// not.
bool namesFile(const std::string& param) {
    const std::string suffix = "-path";
    return param == "path" ||
           (param.size() > suffix.size() &&
            param.compare(param.size() - suffix.size(), suffix.size(), suffix) == 0);
}

}  // namespace

std::vector<std::string> filesNamedBy(const CheckedGraph& graph) {
    const ZephString base = platform::toUtf16(graph.baseFolder);
    std::vector<std::string> files;
    auto add = [&](const Value& value) {
        if (value.type != ZEPH_TYPE_STRING || value.text.empty()) {
            return;
        }
        // Repeats are looked for after expansion, on the same form of the name that is returned.
        const std::string file = platform::toUtf8(expandedPath(base, value.text));
        if (std::find(files.begin(), files.end(), file) == files.end()) {
            files.push_back(file);
        }
    };
    for (const CheckedNode& node : graph.nodes) {
        for (const ParamValue& param : node.params) {
            if (param.info == nullptr || !namesFile(param.info->utf8Name)) {
                continue;
            }
            // With a track, only the values of its keyframes count; param.value is not looked at.
            if (param.track) {
                for (const Keyframe& key : param.track->keys) {
                    add(key.value);
                }
            } else {
                add(param.value);
            }
        }
    }
    for (const AudioTrack& track : graph.audio) {
        if (!track.file.empty() &&
            std::find(files.begin(), files.end(), track.file) == files.end()) {
            files.push_back(track.file);
        }
    }
    return files;
}

}  // namespace zephrender
