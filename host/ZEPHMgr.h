// The graph manager: holds the nodes of one graph by name and resolves relative paths.
#pragma once

#include <map>

#include "ZephTypes.h"

class VideoObject;

class ZEPHM_API ZEPHMgr {
public:
    // basePath: the folder that relative paths are resolved against (empty: leave them).
    explicit ZEPHMgr(ZephString basePath = {});
    ZEPHMgr(const ZEPHMgr&) = delete;
    ZEPHMgr& operator=(const ZEPHMgr&) = delete;
    ~ZEPHMgr();

    // Adds a node under its name and makes the manager its parent. False when the name is taken
    // by another node or the node already belongs to another manager.
    bool addVideoObject(VideoObject* node);
    void removeVideoObject(VideoObject* node);
    // The node of that name, or null.
    VideoObject* getVideoObject(const ZephString& name) const;
    // A relative path joined to the base folder; an absolute or empty path unchanged. Absolute
    // is the system's own sense: on Windows also "C:\a", "\a" and "\\server\a".
    ZephString expandPath(const ZephString& path) const;

    const ZephString& getBasePath() const { return basePath_; }
    void setBasePath(const ZephString& basePath) { basePath_ = basePath; }

private:
    ZephString basePath_;
    std::map<ZephString, VideoObject*> nodes_;
};
