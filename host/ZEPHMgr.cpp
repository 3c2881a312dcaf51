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

ZephString ZEPHMgr::expandPath(const ZephString& path) const {
    if (path.empty() || path.front() == u'/' || basePath_.empty()) {
        return path;
    }
    ZephString expanded = basePath_;
    if (expanded.back() != u'/') {
        expanded.push_back(u'/');
    }
    expanded += path;
    return expanded;
}
