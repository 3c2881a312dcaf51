#include "ZEPHMgr.h"

#include <utility>

#include "VideoObject.h"

ZEPHMgr::ZEPHMgr(ZephString basePath) : basePath_(std::move(basePath)) {}

ZEPHMgr::~ZEPHMgr() {
    for (auto& [name, node] : nodes_) {
        node->parent_ = nullptr;
    }
}

bool ZEPHMgr::addVideoObject(VideoObject* node) {
    if (node == nullptr || (node->parent_ != nullptr && node->parent_ != this)) {
        return false;
    }
    auto [it, inserted] = nodes_.emplace(node->getName(), node);
    if (!inserted && it->second != node) {
        return false;
    }
    node->parent_ = this;
    return true;
}

void ZEPHMgr::removeVideoObject(VideoObject* node) {
    if (node == nullptr || node->parent_ != this) {
        return;
    }
    auto it = nodes_.find(node->getName());
    if (it != nodes_.end() && it->second == node) {
        nodes_.erase(it);
    }
    node->parent_ = nullptr;
}

VideoObject* ZEPHMgr::getVideoObject(const ZephString& name) const {
    auto it = nodes_.find(name);
    return it != nodes_.end() ? it->second : nullptr;
}

namespace {

// Whether a path names its file without the base folder. On Windows a rooted path ("\dir\a",
// "/dir/a", and so UNC "\\server\share" and "\\?\C:\a") or one with a drive letter ("C:\a",
// "C:/a"; "C:a", relative to drive C's own current folder, is no more under the base folder).
// Elsewhere only "/": "C:\photos\a.bmp" is a file name like any other there.
bool isAbsolutePath(const ZephString& path) {
#if defined(_WIN32)
    if (path.front() == u'/' || path.front() == u'\\') {
        return true;
    }
    const auto drive = static_cast<char16_t>(path.front() | 0x20);  // ASCII letters in lower case
    return path.size() >= 2 && path[1] == u':' && drive >= u'a' && drive <= u'z';
#else
    return path.front() == u'/';
#endif
}

bool endsWithSeparator(const ZephString& folder) {
#if defined(_WIN32)
    return folder.back() == u'/' || folder.back() == u'\\';
#else
    return folder.back() == u'/';
#endif
}

}  // namespace

ZephString ZEPHMgr::expandPath(const ZephString& path) const {
    if (path.empty() || isAbsolutePath(path) || basePath_.empty()) {
        return path;
    }
    ZephString expanded = basePath_;
    if (!endsWithSeparator(expanded)) {
        expanded.push_back(u'/');  // Windows takes "/" as a separator too
    }
    expanded += path;
    return expanded;
}
