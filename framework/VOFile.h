// Base of the nodes that show a file named by the string parameter "path".
#pragma once

#include "host/zeph.h"

class VOFile : public VideoObject {
public:
    explicit VOFile(const ZephString& name) : VideoObject(name) {}

    // "path" through the graph manager's expandPath; the stored text unchanged without a
    // manager; an empty string when "path" is not a string.
    virtual ZephString getPath() const;
};
