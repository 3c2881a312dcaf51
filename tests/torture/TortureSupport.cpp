/*
 * Gives the torture tests their common ground: it reads the plug-in's registered types through its
 * exported tables, builds graphs of nodes to reference, and holds the baseline and hostile
 * parameter values. A Plugin turns each implementation into a NodeType, Graph::add makes a node
 * from it, setBaselines and then a HostileValue configure that node, and exercise puts it through
 * a fixed series of requests. What goes wrong is collected as text in Findings, with no assertion
 * made here, so one run can report many faults. The Plugin's destructor shuts the plug-in down, so
 * a Graph holding its nodes has to be destroyed before the Plugin is.
 */
#include "tests/torture/TortureSupport.h"

#if defined(_WIN32)
#include <windows.h>
// after windows.h, which declares its types
#include <psapi.h>
#else
#include <sys/resource.h>
#endif
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

#include "plugin/Identifiers.h"
#include "tests/support/Boundary.h"

namespace movfx::torture {

using movfx::test::Rgba;

// ---- The plug-in as a host sees it ----------------------------------------------------------

bool ParameterInfo::namesNodes() const {
    // A list counts only when its elements are references; a list of numbers or strings names no
    // node.
    return type == ZEPH_TYPE_REFERENCE ||
           (type == ZEPH_TYPE_LIST && elementType == ZEPH_TYPE_REFERENCE);
}

std::string narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out;
}

std::string NodeType::label() const {
    return narrow(name);
}

bool NodeType::namesNodes() const {
    for (const ParameterInfo& p : parameters) {
        if (p.namesNodes()) {
            return true;
        }
    }
    return false;
}

// The caller owns the node returned and must hand it back through table.destroy, as Graph does. A
// non-zero result from the table counts as a refusal, whatever was written to the pointer.
VideoObject* NodeType::create(const std::u16string& nodeName) const {
    VideoObject* node = nullptr;
    if (table.create(&node, nodeName.c_str()) != 0) {
        return nullptr;
    }
    return node;
}

namespace {

// Copies the whole description into strings of our own, because the plug-in's list is given back
// before returning. If the call fails or leaves no list, the type simply has no parameters and
// nothing is released.
std::vector<ParameterInfo> describe(const ZephTypeEntryPoints& table) {
    std::vector<ParameterInfo> parameters;
    _ZEPHParameterDescription* list = nullptr;
    unsigned int count = 0;
    if (table.getParameterDescriptionList(&list, &count, u"en") != 0 || list == nullptr) {
        return parameters;
    }
    for (unsigned int i = 0; i < count; ++i) {
        const _ZEPHParameterDescription& d = list[i];
        ParameterInfo p;
        p.name = d.name != nullptr ? d.name : u"";
        p.type = d.type;
        p.elementType = d.elementType;
        for (uint32_t e = 0; e < d.enumCount; ++e) {
            p.enumValues.emplace_back(d.enumValues[e]);
        }
        // Keeps "no default" apart from "the default is empty text"; defaultText alone would be
        // empty in both cases.
        p.hasDefault = d.defaultText != nullptr;
        p.defaultText = d.defaultText != nullptr ? d.defaultText : u"";
        parameters.push_back(std::move(p));
    }
    table.releaseParameterDescriptionList(list, count);
    return parameters;
}

}  // namespace

// The plug-in is initialized before it is asked for its implementations. Each type's table, name
// and parameters are then read once and kept in types_, which the other methods only read.
Plugin::Plugin() {
    const movfx::test::Exports exports = movfx::test::linkedExports();
    exports.initialize();
    for (const std::string& guid : exports.implementations(kZephVideoObjectInterface)) {
        bool seen = false;
        for (const NodeType& t : types_) {
            // A GUID listed twice is taken once. Because of the short circuit below, the table of
            // a repeated GUID is not even requested.
            seen = seen || t.guid == guid;
        }
        NodeType type;
        if (seen || exports.table(guid, type.table) != 0) {
            continue;
        }
        type.guid = guid;
        type.name = movfx::test::takeName(type.table);
        type.parameters = describe(type.table);
        types_.push_back(std::move(type));
    }
}

Plugin::~Plugin() {
    YPI_Shutdown();
}

// The pointer leads into types_, so it is good only while this Plugin lives. When two types share
// a label, the first one registered is found.
const NodeType* Plugin::find(const std::string& label) const {
    for (const NodeType& t : types_) {
        if (t.label() == label) {
            return &t;
        }
    }
    return nullptr;
}

// Supplies the parameters of the test suites, so it runs before any test does and needs a Plugin
// of its own, shut down again on return. Labels are handed out instead of NodeType pointers for
// that reason; each test looks its type up again with find.
std::vector<std::string> registeredTypeLabels() {
    Plugin plugin;
    std::vector<std::string> labels;
    for (const NodeType& t : plugin.types()) {
        labels.push_back(t.label());
    }
    return labels;
}

// The result may be empty when no registered type names nodes; ReferenceCycles is allowed to stay
// uninstantiated for that case.
std::vector<std::string> typeLabelsNamingNodes() {
    Plugin plugin;
    std::vector<std::string> labels;
    for (const NodeType& t : plugin.types()) {
        if (t.namesNodes()) {
            labels.push_back(t.label());
        }
    }
    return labels;
}

// ---- A graph of nodes ------------------------------------------------------------------------

ClipNode::ClipNode(const std::u16string& name, double duration, uint32_t width, uint32_t height,
                   bool givesPicture)
    : VideoObject(name),
      duration_(duration),
      givesPicture_(givesPicture),
      picture_(width, height, [](uint32_t x, uint32_t y) {
          // Colours vary by column and row so that mixed-up positions show: (1, 0) is 40, 0, 90
          // and opaque, while (3, 0) is 120, 0, 90 with alpha 128. The largest target is 6 x 5, so
          // within the pictures the products reach at most 200 and do not wrap.
          return Rgba{static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 50), 90,
                      static_cast<uint8_t>(x % 3 == 0 ? 128 : 255)};
      }) {}

// Every request gets the same member picture, whatever the timestamp or the picture offered. The
// node keeps ownership, and raising the flag gives a later cleanup something to clear.
Picture* ClipNode::getPicture(double, Picture*) {
    if (!givesPicture_) {
        return nullptr;
    }
    setNeedsCleanup(true);
    return &picture_;
}

Graph::Graph(std::u16string basePath) : manager(std::move(basePath)) {}

// Destroys nodes from the newest to the oldest. Each entry is removed before its node goes, so
// entries_ holds no pointer to a destroyed node.
Graph::~Graph() {
    while (!entries_.empty()) {
        Entry entry = entries_.back();
        entries_.pop_back();
        // A node made by the plug-in must go back through its own type's destroy function; an
        // entry without one is a host-side node and is deleted here.
        if (entry.destroy != nullptr) {
            entry.destroy(entry.node);
        } else {
            delete entry.node;
        }
    }
}

// The manager makes the node reachable by name, while entries_ records who must free it. A refused
// create leaves both untouched.
VideoObject* Graph::add(const NodeType& type, const std::u16string& name) {
    VideoObject* node = type.create(name);
    if (node == nullptr) {
        return nullptr;
    }
    manager.addVideoObject(node);
    entries_.push_back({node, type.table.destroy});
    return node;
}

// Reaches each node in the graph, host-side ones included, and destroys none of them.
void Graph::cleanupAll() {
    for (const Entry& entry : entries_) {
        entry.node->cleanup();
    }
}

// Keep these in step with the names used in addTargets: a name that is only here turns quietly
// into a reference to a missing node.
const char16_t* const kTargetNames[] = {
    u"color",     u"color-clear", u"color-empty", u"color-huge", u"color-wide", u"clip",
    u"clip-tiny", u"clip-long",   u"clip-nan",    u"clip-inf",   u"clip-minus", u"clip-none",
};
const size_t kTargetCount = sizeof kTargetNames / sizeof kTargetNames[0];

namespace {

// If the create is refused the target is left out, and references to its name then behave like
// references to a missing node.
void colorNode(Graph& graph, const NodeType& color, const char16_t* name, int32_t width,
               int32_t height, int32_t alpha) {
    VideoObject* node = graph.add(color, name);
    if (node == nullptr) {
        return;
    }
    movfx::test::setInteger(*node, u"width", width);
    movfx::test::setInteger(*node, u"height", height);
    movfx::test::setInteger(*node, u"red", 200);
    movfx::test::setInteger(*node, u"green", 60);
    movfx::test::setInteger(*node, u"blue", 30);
    movfx::test::setInteger(*node, u"alpha", alpha);
}

}  // namespace

// Adds the nodes that hostile references and lists name. The clips are host-side and are added
// even when VOColor is not registered, so the colours may be absent while the clips are there.
void addTargets(Graph& graph, const Plugin& plugin) {
    if (const NodeType* color = plugin.find("VOColor")) {
        colorNode(graph, *color, u"color", 4, 3, 255);
        colorNode(graph, *color, u"color-clear", 2, 2, 0);
        colorNode(graph, *color, u"color-empty", 0, 0, 255);
        colorNode(graph, *color, u"color-huge", -1, -1, 255);  // UINT32_MAX x UINT32_MAX
        // A single row with the largest width a signed integer can give, so that width * 4
        // overflows 32 bits. Alpha 100 makes it partly transparent.
        colorNode(graph, *color, u"color-wide", INT_MAX, 1, 100);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    graph.addHostNode<ClipNode>(u"clip", 4.0, 6, 5);
    // The smallest positive double: above zero, yet dividing 1.0 by it gives infinity.
    graph.addHostNode<ClipNode>(u"clip-tiny", std::numeric_limits<double>::denorm_min(), 3, 3);
    // Doubles of this size lie so far apart that adding 1.0 changes nothing, so a loop that steps
    // through time by adding would make no progress.
    graph.addHostNode<ClipNode>(u"clip-long", 1e300, 5, 2);
    graph.addHostNode<ClipNode>(u"clip-nan", nan, 2, 5);
    graph.addHostNode<ClipNode>(u"clip-inf", inf, 3, 1);
    graph.addHostNode<ClipNode>(u"clip-minus", -1.0, 1, 3);
    // Has a duration but answers getPicture with null, so a node that names it must cope with an
    // input that lasts and yet shows nothing.
    graph.addHostNode<ClipNode>(u"clip-none", 2.0, 0, 0, false);
}

namespace {

// Turns each byte into one UTF-16 code unit, which is right for ASCII text only.
std::u16string widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Little-endian, as BMP fields are: 0x1234 is written as 34 12.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A 24-bit uncompressed BMP file header claiming width x height, followed by pixelBytes bytes.
std::vector<uint8_t> bmp24(int32_t width, int32_t height, size_t pixelBytes) {
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    // The size fields tell the truth about the bytes written, 70 in all for 16 bytes of pixels;
    // only width and height may lie. The 54 is the 14-byte file header plus the 40-byte
    // information header.
    put32(out, static_cast<uint32_t>(54 + pixelBytes));
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, static_cast<uint32_t>(width));
    put32(out, static_cast<uint32_t>(height));
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);  // no compression
    put32(out, static_cast<uint32_t>(pixelBytes));
    // The horizontal and vertical resolution in pixels per metre, 2835 being about 72 dots per
    // inch.
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (size_t i = 0; i < pixelBytes; ++i) {
        // Bytes run 0, 37, 74 and so on and wrap at 256, the eighth being 3, so neighbouring
        // pixels differ.
        out.push_back(static_cast<uint8_t>(i * 37));
    }
    return out;
}

}  // namespace

// Works in the temporary folder dir_ made, or in the system's own temporary folder if dir_ has no
// path. The files are written before their paths are published, so the tests find them there from
// the start.
Files::Files() {
    folder8_ =
        (dir_.path().empty() ? std::filesystem::temp_directory_path() : dir_.path()).string();
    folder = widen(folder8_);
    writeFile(folder8_ + "/tiny.bmp", bmp24(2, 2, 16));  // rows of 6 bytes padded to 8
    // Claims 2^60 pixels with 6 bytes behind them: a reader that sized its buffers by the header
    // alone would ask for an impossible amount or overflow the product.
    writeFile(folder8_ + "/liar.bmp", bmp24(1 << 30, 1 << 30, 6));
    writeFile(folder8_ + "/empty", {});
    tinyBmp = widen(folder8_ + "/tiny.bmp");
    liarBmp = widen(folder8_ + "/liar.bmp");
    emptyFile = widen(folder8_ + "/empty");
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // Without this font installed the path falls back to the tiny BMP, so fontFile still names a
    // file that was written. String parameters then have the same value at both baselines.
    fontFile = std::filesystem::exists(font) ? widen(font) : tinyBmp;
}

Files::~Files() = default;  // the folder goes with dir_

// ---- Parameter values ------------------------------------------------------------------------

namespace {

// Builds the record by hand, past the typed setters, so that tag, value, count and index can
// contradict each other. The record borrows the caller's name, which therefore has to outlive the
// call.
void setRecord(VideoObject& node, const std::u16string& name, int32_t type, _ZEPHValue value,
               uint64_t count = 0, int32_t enumIndex = 0) {
    _ZEPHParameter p{name.c_str(), type, value, count, enumIndex};
    node.setParameter(p);
}

// Base 0 takes hexadecimal too, so "0x10" gives 16, and "010" is read as octal 8. Text that is no
// number gives 0.
int32_t parseInteger(const std::u16string& text) {
    return static_cast<int32_t>(std::strtol(narrow(text).c_str(), nullptr, 0));
}

}  // namespace

// Defaults follows the declared default where one is used and otherwise a fixed fallback;
// Alternate moves to another value where it can. Numbers with a declared default keep it at both
// baselines, so only the other kinds of parameter tell the two apart.
void setBaseline(VideoObject& node, const ParameterInfo& p, Baseline baseline, const Files& files) {
    using namespace movfx::test;
    const bool alternate = baseline == Baseline::Alternate;
    const char16_t* name = p.name.c_str();
    switch (p.type) {
        case ZEPH_TYPE_BOOLEAN: {
            // A missing default counts as false, so the alternate baseline then sets true.
            const bool value = p.hasDefault && p.defaultText == u"true";
            setBoolean(node, name, alternate ? !value : value);
            break;
        }
        case ZEPH_TYPE_INTEGER:
            // Without a declared default this sets 8 at the default baseline and 5 at the
            // alternate one.
            setInteger(node, name, p.hasDefault ? parseInteger(p.defaultText) : alternate ? 5 : 8);
            break;
        case ZEPH_TYPE_DECIMAL:
            setDecimal(node, name,
                       p.hasDefault ? std::strtod(narrow(p.defaultText).c_str(), nullptr)
                       : alternate  ? 0.5
                                    : 2.0);
            break;
        case ZEPH_TYPE_ENUM: {
            int32_t index = 0;
            // The default is declared as the text of a value, but the parameter is set by index.
            // Text that matches no value leaves index 0.
            for (size_t i = 0; i < p.enumValues.size(); ++i) {
                if (p.hasDefault && p.enumValues[i] == p.defaultText) {
                    index = static_cast<int32_t>(i);
                }
            }
            // Of four values the alternate baseline takes index 3. With a single value both
            // baselines agree.
            if (alternate && !p.enumValues.empty()) {
                index = static_cast<int32_t>(p.enumValues.size() - 1);
            }
            setEnum(node, name, index);
            break;
        }
        case ZEPH_TYPE_STRING:
            // Any declared default is passed over in favour of the path of an existing file, so
            // that nodes which read files have something to open.
            setString(node, name, alternate ? files.fontFile : files.tinyBmp);
            break;
        case ZEPH_TYPE_REFERENCE:
            setReference(node, name, alternate ? u"clip" : u"color");
            break;
        case ZEPH_TYPE_LIST:
            if (p.elementType == ZEPH_TYPE_REFERENCE) {
                setReferenceList(
                    node, name,
                    alternate ? std::vector<std::u16string>{u"clip", u"color-clear", u"clip-tiny"}
                              : std::vector<std::u16string>{u"color", u"clip"});
            } else {
                setList(node, name, {});
            }
            break;
        default:
            // Types not listed above have no sensible baseline and are left without a value.
            unset(node, name);
            break;
    }
}

void setBaselines(VideoObject& node, const NodeType& type, Baseline baseline, const Files& files) {
    for (const ParameterInfo& p : type.parameters) {
        setBaseline(node, p, baseline, files);
    }
}

// Parameters that name no nodes are left alone, so callers may pass every parameter of a type. In
// a list a colour follows the target, which makes the node deal with an input after the one under
// test.
void pointAt(VideoObject& node, const ParameterInfo& p, const std::u16string& target) {
    if (p.type == ZEPH_TYPE_REFERENCE) {
        movfx::test::setReference(node, p.name.c_str(), target);
    } else if (p.namesNodes()) {
        movfx::test::setReferenceList(node, p.name.c_str(), {target, u"color"});
    }
}

// Each value goes to any parameter whatever its declared type, so text reaching an integer
// parameter is part of the test. The closures copy what they need and stay usable after this
// function returns. Values marked heavy are left out of the random mixes, which apply many values
// at once.
std::vector<HostileValue> hostileValues(const Files& files) {
    using namespace movfx::test;
    std::vector<HostileValue> values;
    auto add = [&](std::string label, bool heavy,
                   std::function<void(VideoObject&, const std::u16string&)> apply) {
        values.push_back({std::move(label), heavy, std::move(apply)});
    };

    add("absent", false, [](VideoObject& n, const std::u16string& p) { unset(n, p.c_str()); });

    // 46341 is the smallest integer whose square, 2147488281, no longer fits a signed 32-bit one.
    // 65535 squared still fits an unsigned one, 2^30 * 4 wraps to 0 in 32 bits, and INT_MIN has no
    // positive counterpart while INT_MIN + 1 has.
    for (int32_t v : {0, 1, -1, 2, 255, 256, -256, 46341, 65535, 1 << 20, 1 << 30, INT_MAX, INT_MIN,
                      INT_MIN + 1}) {
        add("integer " + std::to_string(v), false,
            [v](VideoObject& n, const std::u16string& p) { setInteger(n, p.c_str(), v); });
    }

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The three values around 4 straddle the duration of "clip". The last four lie just past what
    // int32_t, uint32_t, int64_t and uint64_t can hold, where a plain conversion from double is
    // undefined behaviour.
    for (double v : {0.0,
                     -0.0,
                     0.5,
                     1.0,
                     -1.0,
                     -0.5,
                     3.9999999,
                     4.0,
                     4.0000001,
                     nan,
                     -nan,
                     inf,
                     -inf,
                     DBL_MAX,
                     -DBL_MAX,
                     DBL_MIN,
                     std::numeric_limits<double>::denorm_min(),
                     1e-300,
                     1e300,
                     -1e300,
                     2147483648.0,
                     4294967296.0,
                     9.3e18,
                     1.8446744073709552e19}) {
        std::ostringstream label;
        label << "decimal " << v;
        add(label.str(), false,
            [v](VideoObject& n, const std::u16string& p) { setDecimal(n, p.c_str(), v); });
    }
    // All exponent bits set, the top fraction bit clear and a non-zero fraction make a NaN
    // signalling. The bits are copied in because arithmetic would turn it into a quiet NaN.
    uint64_t signallingBits = 0x7FF0000000000001ull;
    double signalling;
    std::memcpy(&signalling, &signallingBits, sizeof signalling);
    add("decimal signalling NaN", false, [signalling](VideoObject& n, const std::u16string& p) {
        setDecimal(n, p.c_str(), signalling);
    });

    // Written to the record as raw bytes, since a C++ bool cannot properly hold 2 or 255: reading
    // such a byte as a bool is undefined behaviour.
    for (uint8_t v : {0, 1, 2, 255}) {
        add("boolean byte " + std::to_string(v), false,
            [v](VideoObject& n, const std::u16string& p) {
                setRecord(n, p, ZEPH_TYPE_BOOLEAN, {.boolean = v});
            });
    }

    for (int32_t v : {0, 1, 2, 3, 4, 255, -1, INT_MIN, INT_MAX}) {
        add("enumeration " + std::to_string(v), false,
            [v](VideoObject& n, const std::u16string& p) { setEnum(n, p.c_str(), v); });
    }

    // Strings: text at its limits, broken UTF-16, and paths to whatever a user may name.
    auto text = [&](std::string label, std::u16string value, bool heavy = false) {
        add("string " + label, heavy,
            [value](VideoObject& n, const std::u16string& p) { setString(n, p.c_str(), value); });
    };
    text("empty", u"");
    text("x", u"x");
    // 2 MiB of text for each call, hence heavy.
    text("of 2^20 code units", std::u16string(1 << 20, u'A'), true);
    text("lone high surrogate", u"\xD800");
    text("lone low surrogate", u"\xDC00");
    text("surrogates swapped", u"\xDC00\xD800");
    text("high surrogate at the end", u"abc\xD800");
    text("high surrogate before a letter", u"\xD800x");
    text("astral pair", u"\U0001F600");
    text("noncharacters", u"\xFFFF\xFEFF\xFFFE");
    text("control characters", u"\t\n\r\x1B\x7F");
    text("root folder", u"/");
    text("temporary folder", u"/tmp");
    // This device and the next have no end of file: a reader that went on until the end would not
    // return.
    text("/dev/zero", u"/dev/zero");
    text("/dev/urandom", u"/dev/urandom");
    text("tiny BMP", files.tinyBmp);
    // Gives no folder, so it can be found only through the base path the graph's manager was built
    // with.
    text("relative tiny BMP", u"tiny.bmp");
    text("BMP header claiming 2^30 x 2^30", files.liarBmp);
    text("empty file", files.emptyFile);
    text("font file", files.fontFile);
    text("missing file", u"does/not/exist.bmp");
    text("escaping path", u"../../../../../../../../etc/passwd");
    text("Windows path", u"C:\\WINDOWS\\Fonts\\ARIAL.TTF");
    text("name longer than NAME_MAX", std::u16string(5000, u'n'));
    // Every component is one letter, so no single name is too long; only the total of 9000 code
    // units passes Linux's limit of 4096 bytes.
    text("path longer than PATH_MAX", [] {
        std::u16string path;
        while (path.size() < 9000) {
            path += u"a/";
        }
        return path;
    }());

    // References: missing nodes, the node itself, every target.
    auto reference = [&](std::string label, std::function<std::u16string(VideoObject&)> target,
                         bool heavy = false) {
        // The target is worked out when the value is applied, because a node's own name is not
        // known until there is a node.
        add("reference " + label, heavy, [target](VideoObject& n, const std::u16string& p) {
            setReference(n, p.c_str(), target(n));
        });
    };
    reference("to a missing node", [](VideoObject&) { return std::u16string(u"nobody"); });
    reference("to the empty name", [](VideoObject&) { return std::u16string(); });
    reference("to a lone surrogate", [](VideoObject&) { return std::u16string(u"\xD800"); });
    reference("to the node itself", [](VideoObject& n) { return n.getName(); });
    for (size_t i = 0; i < kTargetCount; ++i) {
        const std::u16string target = kTargetNames[i];
        reference("to " + narrow(target), [target](VideoObject&) { return target; });
    }
    reference(
        "to a name of 2^20 code units", [](VideoObject&) { return std::u16string(1 << 20, u'r'); },
        true);

    // Lists: empty, of non-references, of missing nodes and of the node itself, of hostile
    // targets, and long.
    auto list = [&](std::string label,
                    std::function<std::vector<std::u16string>(VideoObject&)> targets,
                    bool heavy = false) {
        add("list " + label, heavy, [targets](VideoObject& n, const std::u16string& p) {
            setReferenceList(n, p.c_str(), targets(n));
        });
    };
    list("empty", [](VideoObject&) { return std::vector<std::u16string>{}; });
    list("of the node itself",
         [](VideoObject& n) { return std::vector<std::u16string>{n.getName()}; });
    // The node appears twice, so a guard against recursion must be in force again for the second
    // visit after the first one has ended.
    list("of the node itself among others", [](VideoObject& n) {
        return std::vector<std::u16string>{u"color", n.getName(), u"clip", n.getName()};
    });
    list("of missing nodes", [](VideoObject&) {
        return std::vector<std::u16string>{u"nobody", u"", u"\xDC00"};
    });
    list("of every target", [](VideoObject&) {
        return std::vector<std::u16string>(kTargetNames, kTargetNames + kTargetCount);
    });
    list("of huge and empty colours", [](VideoObject&) {
        return std::vector<std::u16string>{u"color-huge", u"color-wide", u"color-empty"};
    });
    list(
        "of 4096 references",
        [](VideoObject&) {
            std::vector<std::u16string> names;
            for (int i = 0; i < 4096; ++i) {
                names.emplace_back(i % 2 == 0 ? u"color" : u"clip");
            }
            return names;
        },
        true);
    add("list of non-references", false, [](VideoObject& n, const std::u16string& p) {
        // The string element holds just a pointer to this text, so the string has to live until
        // setList returns.
        const std::u16string colorName = u"color";
        const std::vector<_ZEPHListElement> elements{
            {ZEPH_TYPE_INTEGER, {.integer = 7}},
            {ZEPH_TYPE_DECIMAL, {.decimal = std::numeric_limits<double>::quiet_NaN()}},
            {ZEPH_TYPE_BOOLEAN, {.boolean = 1}},
            {ZEPH_TYPE_STRING, {.text = colorName.c_str()}},  // a string naming a node
            {ZEPH_TYPE_ENUM, {.integer = 1}},
            {ZEPH_TYPE_LIST, {.bits = 0}},
            {ZEPH_TYPE_NONE, {.bits = 0}},
            {8, {.bits = 0x5A5A5A5A5A5A5A5Aull}},
            {-1, {.bits = 1}},
        };
        setList(n, p.c_str(), elements);
    });
    add("list of references with null names", false, [](VideoObject& n, const std::u16string& p) {
        const std::vector<_ZEPHListElement> elements{{ZEPH_TYPE_REFERENCE, {.text = nullptr}},
                                                     {ZEPH_TYPE_STRING, {.text = nullptr}}};
        setList(n, p.c_str(), elements);
    });

    // Malformed records: binary data, unknown tags, counts and indexes that do not belong.
    add("binary of 16 bytes", false, [](VideoObject& n, const std::u16string& p) {
        // Static, so the bytes outlast the call even if the record's pointer is kept.
        static const uint8_t bytes[16] = {0xFF, 0, 0x80, 0x7F, 1, 2,  3,  4,
                                          5,    6, 7,    8,    9, 10, 11, 12};
        setRecord(n, p, ZEPH_TYPE_BINARY, {.bytes = bytes}, sizeof bytes);
    });
    add("binary without bytes", false, [](VideoObject& n, const std::u16string& p) {
        setRecord(n, p, ZEPH_TYPE_BINARY, {.bytes = nullptr}, 0);
    });
    // The payload would be a wild pointer or an endless count to code that acted on it, so a node
    // that copies or frees by anything but a known tag gives itself away.
    for (int32_t tag : {8, 10, -1, INT_MAX, INT_MIN}) {
        add("unknown tag " + std::to_string(tag), false,
            [tag](VideoObject& n, const std::u16string& p) {
                setRecord(n, p, tag, {.bits = 0xDEADBEEFDEADBEEFull}, UINT64_MAX, INT_MIN);
            });
    }
    add("integer with a list count and an index", false,
        [](VideoObject& n, const std::u16string& p) {
            // The value 3 is good; the count and index mean nothing for an integer and must not be
            // used to copy or loop.
            setRecord(n, p, ZEPH_TYPE_INTEGER, {.integer = 3}, UINT64_MAX, INT_MIN);
        });
    // Here the index 1 is the one plausible part, set among junk value bits and a junk count.
    add("enumeration with a value and a count", false, [](VideoObject& n, const std::u16string& p) {
        setRecord(n, p, ZEPH_TYPE_ENUM, {.bits = ~0ull}, UINT64_MAX, 1);
    });
    return values;
}

// ---- Asking a node everything ----------------------------------------------------------------

void Findings::add(const std::string& where, const std::string& what) {
    items.push_back(where + ": " + what);
}

// With a limit of 20 and 23 findings, 20 lines are followed by "... and 3 more". The comparison
// comes before the subtraction, which is unsigned and would wrap.
std::string Findings::summary(size_t limit) const {
    std::string out;
    for (size_t i = 0; i < items.size() && i < limit; ++i) {
        out += "  " + items[i] + "\n";
    }
    if (items.size() > limit) {
        out += "  ... and " + std::to_string(items.size() - limit) + " more\n";
    }
    return out;
}

// Corners and centre first, then positions outside. For 6 x 5 that is (5, 4) and (3, 2) inside,
// and (6, 5), (6, 0) and (0, 5) just past the edge. For an empty picture w - 1 wraps to
// UINT32_MAX, which is well defined and one more far-off position. Cast to int, half would become
// INT_MIN.
std::vector<std::pair<uint32_t, uint32_t>> probePositions(uint32_t w, uint32_t h) {
    const uint32_t big = UINT32_MAX;
    const uint32_t half = 0x80000000u;
    return {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {w / 2, h / 2}, {w, h},
            {w, 0}, {0, h},     {big, big}, {big, 0},       {0, big},       {half, half}};
}

namespace {

// "(a, b, ...)". Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on a
// literal + a temporary string.
std::string tuple(std::initializer_list<uint32_t> values) {
    std::string text = "(";
    for (uint32_t value : values) {
        // The text is longer than its opening bracket once a value has been added, so the first
        // value gets no comma.
        text += text.size() > 1 ? ", " : "";
        text += std::to_string(value);
    }
    return text + ")";
}

std::string position(uint32_t x, uint32_t y) {
    return tuple({x, y});
}

std::string show(const Rgba& p) {
    return tuple({p.r, p.g, p.b, p.a});
}

}  // namespace

// Reads the size and every probed pixel twice and reports any difference. Expected colours are not
// known here; only consistency is checked.
void inspect(const Picture& picture, const std::string& where, Findings& findings, Counts& counts) {
    const uint32_t w = picture.getWidth();
    const uint32_t h = picture.getHeight();
    if (picture.getWidth() != w || picture.getHeight() != h) {
        findings.add(where, "a finished picture changed its size");
    }
    for (const auto& [x, y] : probePositions(w, h)) {
        const Rgba first = movfx::test::pixelOf(picture, x, y);
        const Rgba second = movfx::test::pixelOf(picture, x, y);
        if (!(first == second)) {
            findings.add(where, "pixel " + position(x, y) + " read " + show(first) + " then " +
                                    show(second));
        }
        uint8_t alpha = 0;
        uint8_t red = 0;
        // Callers may pass null for channels they do not want. These reads make sure that one
        // channel alone, or none at all, can be asked for; their results are not compared.
        picture.getPixel(x, y, nullptr, nullptr, nullptr, &alpha);
        picture.getPixel(x, y, &red, nullptr, nullptr, nullptr);
        picture.getPixel(x, y, nullptr, nullptr, nullptr, nullptr);
        // Two full reads and three partial ones, which comes to 60 per picture for the 12
        // positions.
        counts.pixels += 5;
    }
}

namespace {

// Timestamps a host may pass: ordinary, at and past the ends of the targets' durations, and
// values no timeline holds.
std::vector<double> timestamps(double duration) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> ts{
        0.0, 0.5, 1.0,  4.0,   4.5,    -1.0,    -0.0,
        nan, inf, -inf, 1e300, -1e300, DBL_MAX, std::numeric_limits<double>::denorm_min(),
        1e9};
    // Halves and multiples of an infinite or NaN duration would only repeat values already in the
    // list. A duration of 4.0 adds 4.0, 2.0 and 7.0.
    if (std::isfinite(duration)) {
        ts.push_back(duration);
        ts.push_back(duration / 2);
        ts.push_back(duration * 1.5 + 1.0);
    }
    return ts;
}

// A picture no node handed out, given back to see that it is ignored.
class StrangerPicture : public Picture {
public:
    void getPixel(uint32_t, uint32_t, uint8_t*, uint8_t*, uint8_t*, uint8_t*) const override {}
};

}  // namespace

// The order matters: pictures are gathered and inspected while held, then released, and only then
// is the node cleaned up and asked again. An exception ends the series for this node and becomes a
// finding, so the caller can go on with its next case.
void exercise(VideoObject& node, const std::string& where, Findings& findings, Counts& counts,
              bool keepLast) {
    try {
        const double duration = node.getDuration();
        // Asked again to see that a repeated request does no harm; the two answers are not
        // compared.
        node.getDuration();

        std::vector<Picture*> held;
        Picture* previous = nullptr;
        const std::vector<double> ts = timestamps(duration);
        for (size_t i = 0; i < ts.size(); ++i) {
            // Now and then the caller offers back the picture it was given last.
            Picture* offered = i % 3 == 2 ? previous : nullptr;
            Picture* picture = node.getPicture(ts[i], offered);
            if (picture == nullptr) {
                continue;
            }
            ++counts.pictures;
            std::ostringstream at;
            at << where << " at t=" << ts[i];
            inspect(*picture, at.str(), findings, counts);
            // A node may hand out one object for several requests, as ClipNode does, so the same
            // pointer can be held more than once.
            held.push_back(picture);
            previous = picture;
        }

        // Lives on the stack, so a node that tried to free it would be caught at once.
        StrangerPicture stranger;
        node.releasePicture(&stranger);
        node.releasePicture(nullptr);
        // Every second picture goes back at once, twice: the second time must be ignored. Only
        // the pictures given back here are given back twice; the others go back once, below.
        std::vector<Picture*> given;
        for (size_t i = 0; i < held.size(); i += 2) {
            bool already = false;
            for (Picture* g : given) {
                // Compares addresses only: a picture given back may already be gone and must not
                // be touched.
                already = already || g == held[i];
            }
            if (!already) {
                node.releasePicture(held[i]);
                node.releasePicture(held[i]);
                given.push_back(held[i]);
            }
        }
        // Takes the odd places, minus what went back above. If A, B, A, C are held, the first loop
        // releases A twice and this one releases B and C once each.
        for (size_t i = 1; i < held.size(); i += 2) {
            bool already = false;
            for (Picture* g : given) {
                already = already || g == held[i];
            }
            if (!already) {
                node.releasePicture(held[i]);
                given.push_back(held[i]);
            }
        }

        node.cleanup();
        if (node.needsCleanup()) {
            findings.add(where, "cleanup left the needs-cleanup flag set");
        }
        // A second cleanup finds nothing left to do and must be harmless.
        node.cleanup();

        // After cleanup the node answers afresh.
        Picture* picture = node.getPicture(0.0, nullptr);
        if (picture != nullptr) {
            ++counts.pictures;
            inspect(*picture, where + " after cleanup", findings, counts);
            // With keepLast the picture is not released and no last cleanup follows, so destroying
            // the node has to free what it still holds.
            if (!keepLast) {
                node.releasePicture(picture);
            }
        }
        node.getDuration();
        if (!keepLast) {
            node.cleanup();
        }
    } catch (const std::exception& e) {
        findings.add(where, std::string("an exception left the node: ") + e.what());
    } catch (...) {
        findings.add(where, "an exception left the node");
    }
}

// Redirects the file descriptor itself, which catches both printf and std::cout. Both are flushed
// first, so that text printed earlier still goes to the old destination. If no temporary file can
// be made, nothing is redirected and finish returns an empty text.
StdoutCapture::StdoutCapture() {
    std::fflush(stdout);
    std::cout.flush();
    file_ = std::tmpfile();
    if (file_ != nullptr) {
        saved_ = dup(STDOUT_FILENO);
        dup2(fileno(file_), STDOUT_FILENO);
    }
}

// Puts standard output back even when a test leaves early. After an explicit finish, file_ is null
// and this does nothing.
StdoutCapture::~StdoutCapture() {
    finish();
}

std::string StdoutCapture::finish() {
    std::string printed;
    if (file_ == nullptr) {
        return printed;
    }
    // Flush before switching back, or text still buffered would land on the real output and be
    // missing from the capture.
    std::fflush(stdout);
    std::cout.flush();
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    // The duplicated descriptor shares its position with file_, which stands at the end after the
    // writing.
    std::rewind(file_);
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) {
        printed.append(buffer, n);
    }
    std::fclose(file_);
    file_ = nullptr;
#if defined(_WIN32)
    // Standard output is in text mode on Windows: every line break was written as CR LF.
    for (size_t at = printed.find("\r\n"); at != std::string::npos; at = printed.find("\r\n", at)) {
        // Drops only the CR; the next search starts at the LF that has moved into its place.
        printed.erase(at, 1);
    }
#endif
    return printed;
}

// Keeps the lines that do not begin with one of the BMP reader's two prefixes. A blank line has no
// prefix and so counts as foreign.
std::vector<std::string> foreignLines(const std::string& printed) {
    std::vector<std::string> lines;
    std::istringstream in(printed);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("EasyBMP Warning: ", 0) != 0 && line.rfind("EasyBMP Error: ", 0) != 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The peak covers the process's whole life and does not fall again, so in a shared process it
// includes what earlier tests used.
uint64_t peakResidentBytes() {
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakWorkingSetSize;
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024;  // Linux reports kibibytes
#endif
}

// Looked up once and then remembered, so setting the variable later has no effect. Its presence is
// enough; even an empty value turns tracing on.
bool tracing() {
    static const bool on = std::getenv("MOVFX_TORTURE_TRACE") != nullptr;
    return on;
}

}  // namespace movfx::torture
