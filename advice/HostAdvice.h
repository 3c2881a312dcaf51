// What a host may want to know of a node before it renders: the memory the node will hold, why
// it refuses a file, what warnings its values earn, which roles its type can play. The answers
// come from the modules' own code (the BMP reader's header parse, the text node's layout, the
// media module's decoders), so that a host restates no rule of a node and names no node type.
//
// Each module gives one Advisor (ModuleAdvisors.h lists them); a host asks every advisor with the
// node's implementation GUID, and an advisor answers only for its own module's types: for a GUID
// it does not know every answer is empty. The node's values are handed over as a neutral view
// (name -> typed value, with whether the graph gave it and whether it moves), so that neither
// side needs the other's types. An abstract class rather than a table of functions: a module
// overrides the questions it has answers for and inherits the empty ones.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "advice/ValueUse.h"
#include "host/zeph.h"

namespace movfx::advice {

// One parameter of a node as the host's graph gives it.
struct GivenValue {
    int32_t type = ZEPH_TYPE_NONE;  // ZEPH_TYPE_INTEGER, ZEPH_TYPE_STRING, ...
    int32_t integer = 0;            // integers, and the index of an enumeration's value
    double decimal = 0.0;
    bool boolean = false;
    std::u16string text;  // strings, and the node names of references
    bool given = false;   // written in the graph, not taken from the description's default
    bool moves = false;   // keyframed: the value is the one at the start
    // A string the host changed before the node reads it (a relative path it joined to the
    // graph's folder), as the graph wrote it; empty when the host hands it over unchanged.
    std::u16string written;
};

// A node's values by name; a name given twice keeps the last one, as the node does.
class NodeValues {
public:
    void set(std::string name, GivenValue value);
    const GivenValue* find(std::string_view name) const;

    // The value when it is of that type, else null (a node reads another type as its fallback).
    const GivenValue* ofType(std::string_view name, int32_t type) const;
    bool given(std::string_view name) const;
    bool moves(std::string_view name) const;

private:
    std::vector<std::pair<std::string, GivenValue>> values_;
};

// What several nodes' answers share, kept while the host asks about one graph (FontWarnings.h).
class FallbackFontMemo;

struct PictureSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// What a host may build a graph of its own from, and what an advisor may point a user to.
enum class Role {
    // Fills "width" x "height" with the integer "red", "green", "blue" and "alpha".
    kSolidColour,
    // Lays the pictures of its reference list "input" over each other, the first lowest.
    kStack,
    // Always gives a picture while memory lasts: no picture means memory ran out.
    kPictureUnlessOutOfMemory,
    // Draws its "text" line by line.
    kTextOfSeveralLines,
    // Takes its font by family and style in its "font".
    kFontByFamily,
};

// What the host knows around a node.
struct HostPlaces {
    // The file a "path" value names, expanded the way the node's own getPath expands it.
    std::function<std::u16string(const std::u16string&)> expandPath;
    // Where a text node without a font file takes its fonts from; empty when not known.
    std::u16string fontsFolder;
    // The size of the picture the node referenced by a parameter gives, when an advisor can tell
    // it before rendering; nullopt otherwise.
    std::function<std::optional<PictureSize>(std::string_view param)> inputSize;
    // When set, the fallback fonts are looked for once for all the nodes asked with it.
    std::shared_ptr<FallbackFontMemo> fallbackFonts;
    // The name the host's catalogue gives the node's type, for a message; empty when not known.
    std::string typeName;
    // The name of a type of the host's catalogue that plays the role, of any module; empty when
    // none does or the host cannot tell.
    std::function<std::string(Role)> typeWithRole;
};

// The memory a node holds while it renders.
struct MemoryShare {
    uint64_t bytes = 0;
    // What it is, for a message: a picture decoded from `file` of width x height, or else what
    // `held` says ("its text buffer"); both empty say nothing more.
    std::u16string file;
    uint32_t width = 0;
    uint32_t height = 0;
    std::string held;
    // Taken besides for a moment while the node makes its picture (a decoder's frame, the planes
    // a title is drawn in) and given back before it answers. Nodes make their pictures one at a
    // time on the graph's thread, so a host counts the largest of these on top of every share.
    uint64_t whileMaking = 0;
    // Nonzero when `bytes` passes the most the node's picture may take, which is this: the node
    // would make no picture, and the graph cannot render as written.
    uint64_t bound = 0;
};

// Why a node refuses a file its validation check turned down.
struct FileRefusal {
    // A sentence fragment in the user's words ("it is a 32-bit file with bit fields, ..."); empty
    // when the module cannot say more than that it does not read the file.
    std::string reason;
    // The file is one the node reads, but its image is past the node's bound: a lack of memory
    // rather than a bad file. `bytes` is what it would take decoded, `limit` the bound.
    bool tooLarge = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t bytes = 0;
    uint64_t limit = 0;
};

// A warning about a node that loads but will not show what its author likely meant.
struct Warning {
    Warning(std::string aboutParam, std::string withText, std::vector<std::string> quoting = {})
        : param(std::move(aboutParam)), text(std::move(withText)), quoted(std::move(quoting)) {}

    std::string param;  // the parameter it concerns; empty for the node as a whole
    // Each "{}" in the text stands for the next of `quoted`: names and values as the graph or the
    // file system gives them (UTF-8), which the host quotes in its own way; a "{}" past the last
    // of them stays as it stands.
    std::string text;
    std::vector<std::string> quoted;
};

class Advisor {
public:
    virtual ~Advisor() = default;

    // Nullopt for a type that holds nothing worth counting, or one of another module.
    virtual std::optional<MemoryShare> memoryShare(const std::string& implGuid,
                                                   const NodeValues& values,
                                                   const HostPlaces& places) const;
    // Nullopt when the size is not known before rendering.
    virtual std::optional<PictureSize> pictureSize(const std::string& implGuid,
                                                   const NodeValues& values,
                                                   const HostPlaces& places) const;
    // `path` is expanded already. Nullopt for a type of another module.
    virtual std::optional<FileRefusal> fileRefusal(const std::string& implGuid,
                                                   const std::u16string& path) const;
    // Nonzero when the type's validation check of "path" may be run ahead, for several files at
    // once from threads of the host's, before the checks are run one by one: the check keeps
    // the file it decoded, for the check after and the node, up to this many bytes of decoded
    // files in all (a host sends no more ahead, or the first would be decoded again). 0 for a
    // type whose check must not be run so, or one of another module.
    virtual uint64_t checkAheadBytes(const std::string& implGuid) const;
    // Warnings about the node as a whole, in the order they should show.
    virtual std::vector<Warning> nodeWarnings(const std::string& implGuid, const NodeValues& values,
                                              const HostPlaces& places) const;
    // Warnings about the fonts the node draws with: a font file that does not open, fallback
    // fonts that give no ink.
    virtual std::vector<Warning> fontWarnings(const std::string& implGuid, const NodeValues& values,
                                              const HostPlaces& places) const;
    // Warnings about one value the graph gives (not a default): a keyframed parameter is asked
    // once for each keyframe's value.
    virtual std::vector<Warning> valueWarnings(const std::string& implGuid, std::string_view param,
                                               const GivenValue& value,
                                               const HostPlaces& places) const;
    // Why the node would not take a value the graph gives as the graph means it, so that the
    // host refuses the value as it loads the graph rather than warn; empty when the node takes
    // it. A keyframed parameter is asked once for each keyframe's value, with `moves` set.
    virtual std::string valueError(const std::string& implGuid, std::string_view param,
                                   const GivenValue& value) const;
    // What the node makes of the parameter beyond reading it as its type: a host joins a
    // relative kFontFile to the graph's folder, since the node opens it as it stands. kAsRead
    // for a parameter the node reads as it is, or a type of another module.
    virtual ValueUse valueUse(const std::string& implGuid, std::string_view param) const;
    virtual bool hasRole(const std::string& implGuid, Role role) const;
};

}  // namespace movfx::advice
