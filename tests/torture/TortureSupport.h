// Support of the torture tests. Everything here is learnt from the plug-in the way a host learns
// it: the node types from YPI_Initialize, the plugin-info operations and the type tables, and
// each type's parameters from its table's description getter. Nothing names a node type except
// VOColor, whose nodes serve as the pictures that hostile references point at; so a type the
// registration table gains is tortured without a change here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/ZephPluginRecords.h"
#include "host/zeph.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestNodes.h"

namespace movfx::torture {

// ---- The plug-in as a host sees it ----------------------------------------------------------

struct ParameterInfo {
    std::u16string name;
    int32_t type = ZEPH_TYPE_NONE;
    int32_t elementType = ZEPH_TYPE_NONE;
    std::vector<std::u16string> enumValues;
    bool hasDefault = false;
    std::u16string defaultText;

    // A reference, or a list of references: the parameter names other nodes.
    bool namesNodes() const;
};

struct NodeType {
    std::string guid;
    std::u16string name;
    ZephTypeEntryPoints table{};
    std::vector<ParameterInfo> parameters;

    std::string label() const;
    bool namesNodes() const;
    // A node made through the table's create, or null when create refuses.
    VideoObject* create(const std::u16string& nodeName) const;
};

// The plug-in, initialised for the life of the object (YPI_Initialize, then YPI_Shutdown), with
// every node type it registers under the video-object interface, in registration order.
class Plugin {
public:
    Plugin();
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    const std::vector<NodeType>& types() const { return types_; }
    const NodeType* find(const std::string& label) const;

private:
    std::vector<NodeType> types_;
};

// The labels of the registered types (all of them, or those that name other nodes), read from a
// plug-in initialised and shut down for the purpose: the parameters of the per-type tests.
std::vector<std::string> registeredTypeLabels();
std::vector<std::string> typeLabelsNamingNodes();

std::string narrow(const std::u16string& text);

// ---- A graph of nodes ------------------------------------------------------------------------

// A host-side node with a fixed duration and one picture (or none): the timed input that colour
// nodes, all stills, cannot be.
class ClipNode : public VideoObject {
public:
    ClipNode(const std::u16string& name, double duration, uint32_t width, uint32_t height,
             bool givesPicture = true);
    void cleanup() override { setNeedsCleanup(false); }
    Picture* getPicture(double timestamp, Picture* offered) override;
    void releasePicture(Picture*) override {}
    double getDuration() override { return duration_; }

private:
    double duration_;
    bool givesPicture_;
    movfx::test::FunctionPicture picture_;
};

// A graph manager and its nodes: nodes made through type tables are destroyed through them,
// host-side nodes are deleted; both in reverse order of adding.
class Graph {
public:
    explicit Graph(std::u16string basePath = {});
    ~Graph();
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    ZEPHMgr manager;

    // A node of that type under that name, in the graph; null when create refuses.
    VideoObject* add(const NodeType& type, const std::u16string& name);
    template <class Node, class... Args>
    Node& addHostNode(Args&&... args) {
        auto node = std::make_unique<Node>(std::forward<Args>(args)...);
        Node& ref = *node;
        manager.addVideoObject(node.get());
        entries_.push_back({node.release(), nullptr});
        return ref;
    }

    // Calls cleanup on every node, in order of adding. A host does this before destroying the
    // nodes of a graph with cycles: no order of destruction lets every input outlive the
    // pictures that hold its own pictures on loan there.
    void cleanupAll();

private:
    struct Entry {
        VideoObject* node;
        int (*destroy)(VideoObject*);  // null: a host-side node, deleted
    };
    std::vector<Entry> entries_;
};

// The nodes that hostile references name, added to a graph: colour nodes of ordinary, empty and
// huge sizes, and clips with ordinary and hostile durations (NaN, infinite, negative, tiny,
// huge) or without a picture.
void addTargets(Graph& graph, const Plugin& plugin);
extern const char16_t* const kTargetNames[];
extern const size_t kTargetCount;

// Files that string parameters may name, in a folder of their own for the life of the object.
class Files {
public:
    Files();
    ~Files();
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;

    std::u16string folder;   // the graph's base folder
    std::u16string tinyBmp;  // a valid 2 x 2 24-bit BMP file
    std::u16string liarBmp;  // a BMP header that claims 2^30 x 2^30 pixels in a 60-byte file
    std::u16string emptyFile;
    std::u16string fontFile;  // a TrueType font of the system, or the tiny BMP when there is none

private:
    test::TempDir dir_{"movfx-torture"};
    std::string folder8_;
};

// ---- Parameter values ------------------------------------------------------------------------

enum class Baseline {
    Defaults,   // the document's defaults; references to a colour node; paths to a real BMP
    Alternate,  // booleans flipped, last enumeration values, references to timed clips, a font
};

// Gives a parameter its baseline value; a node whose parameters all hold baseline values shows
// a picture of some size.
void setBaseline(VideoObject& node, const ParameterInfo& parameter, Baseline baseline,
                 const Files& files);
void setBaselines(VideoObject& node, const NodeType& type, Baseline baseline, const Files& files);

// Points a parameter that names nodes at a node: a reference, or a list with that node first
// and a colour after it.
void pointAt(VideoObject& node, const ParameterInfo& parameter, const std::u16string& target);

struct HostileValue {
    std::string label;
    // Costly (a megabyte of text, thousands of list elements): tried in the sweep only.
    bool heavy = false;
    std::function<void(VideoObject& node, const std::u16string& parameter)> apply;
};

// Every hostile value, given to every parameter whatever its declared type: values of each type
// at and beyond their limits, malformed records, and names of missing nodes and of the node
// itself.
std::vector<HostileValue> hostileValues(const Files& files);

// ---- Asking a node everything ----------------------------------------------------------------

// Breaches of rules that hold for every node and picture, with the case they came from.
struct Findings {
    std::vector<std::string> items;
    void add(const std::string& where, const std::string& what);
    std::string summary(size_t limit = 40) const;
};

struct Counts {
    uint64_t cases = 0;
    uint64_t pictures = 0;
    uint64_t pixels = 0;
};

// Asks a node for its duration, for pictures at hostile timestamps (offering earlier pictures
// back now and then), reads sizes and pixels at the corners and far outside, gives pictures
// back (also ones it must ignore), cleans up, and asks once more. With keepLast the last picture
// stays with the node, so that destroying the node must free it.
void exercise(VideoObject& node, const std::string& where, Findings& findings, Counts& counts,
              bool keepLast);

// Reads the probe positions of a picture (each twice: a finished picture answers the same), and
// with some or all of the outputs null.
void inspect(const Picture& picture, const std::string& where, Findings& findings, Counts& counts);

// The positions a picture is read at: corners, the middle, just past the edges, and far outside.
std::vector<std::pair<uint32_t, uint32_t>> probePositions(uint32_t width, uint32_t height);

// Standard output sent to a file while the object lives; finish() gives back what was written.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    std::string finish();

private:
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

// Lines of printed output that the plug-in may write: only the BMP reader's warnings and errors.
std::vector<std::string> foreignLines(const std::string& printed);

// The process's peak resident memory so far, in bytes.
uint64_t peakResidentBytes();

// True when MOVFX_TORTURE_TRACE is set: each case is named on standard error before it runs, so
// that a crash shows which one it was.
bool tracing();

}  // namespace movfx::torture
