// Base of the nodes that show a file named by the string parameter "path".
#pragma once

#include "framework/ParameterTable.h"
#include "host/zeph.h"

class VOFile : public VideoObject {
public:
    explicit VOFile(const ZephString& name) : VideoObject(name) {}

    // Its parameters' rows (framework/ParameterTable.h), listed by each derived type.
    static constexpr movfx::Parameter kPath =
        movfx::string(u"path", "a file name, expanded by the graph manager", "The file shown.");

    // "path" through the graph manager's expandPath; the stored text unchanged without a
    // manager; an empty string when "path" is not a string.
    virtual ZephString getPath() const;
};
