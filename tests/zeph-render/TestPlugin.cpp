// A plug-in module for the zeph-render tests, loaded with --plugin. Its node types cover every
// kind of parameter, and their pixels show what the nodes received, so that the tests can see
// defaults, typed overrides, expanded paths and frame times through --pixel and the frames.
// Its nodes also watch how the host uses them and abort on a misuse: an operation other than
// getPixel on another thread than the one that created the node, a node cleaned up or
// destroyed while a consumer still holds one of its pictures, or a node left to keep more than
// 100 pictures it was given back.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/Parameters.h"
#include "host/ZephPluginRecords.h"
#include "host/zeph.h"

// The three entry points, the only names the module shows.
#if defined(_WIN32)
#define TEST_PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define TEST_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

extern "C" {
extern const unsigned char render_test_plugin_xml[];
extern const size_t render_test_plugin_xml_size;
}

namespace {

constexpr char kPluginGuid[] = "{7E570000-0000-4000-8000-000000000000}";
constexpr char kPluginInfoInterface[] = "{9A1B266B-8395-4305-8E6C-3867F959F112}";
constexpr char kVideoObjectInterface[] = "{149FC711-6D54-4f30-9069-AAD3E10285B9}";
// Listed among the implementations but without a table: the host must pass it over.
constexpr char kMissingGuid[] = "{7E570099-0000-4000-8000-000000000099}";

std::string narrow(const ZephString& text) {
    std::string out;
    for (char16_t c : text) {
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out;
}

// A picture of fixed pixels: inside its size the function's answer, outside (1, 2, 3, 4).
class TestPicture : public Picture {
public:
    struct Rgba {
        uint8_t r, g, b, a;
    };
    using Function = Rgba (*)(const TestPicture&, uint32_t, uint32_t);
    TestPicture(uint32_t width, uint32_t height, Function function) : function_(function) {
        setResolution(width, height);
    }
    void getPixel(uint32_t x, uint32_t y, uint8_t* r, uint8_t* g, uint8_t* b,
                  uint8_t* a) const override {
        const Rgba p =
            x < getWidth() && y < getHeight() ? function_(*this, x, y) : Rgba{1, 2, 3, 4};
        *r = p.r;
        *g = p.g;
        *b = p.b;
        *a = p.a;
    }
    int32_t base = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t red = 0;

private:
    Function function_;
};

class TestNode : public VideoObject {
public:
    TestNode(const ZephString& name, const char* guid)
        : VideoObject(name), owner_(std::this_thread::get_id()) {
        setImplGuid(guid);
    }
    ~TestNode() override {
        check("destroyed");
        if (lent_ > 0) {
            fail("destroyed while a consumer holds " + std::to_string(lent_) +
                 " of its pictures (destroy consumers before their inputs)");
        }
        for (auto& [key, picture] : held_) {
            delete picture;
        }
    }
    void cleanup() override {
        check("cleaned up");
        if (lent_ > 0) {
            fail("cleaned up while a consumer holds " + std::to_string(lent_) +
                 " of its pictures (clean up consumers before their inputs)");
        }
        dropAll();
        setNeedsCleanup(false);
    }
    void releasePicture(Picture* picture) override {
        check("asked to take a picture back");
        if (held_.count(picture) != 0) {
            --lent_;
            released(picture);
            // A node that keeps what it is given back grows until the host cleans it up; past
            // this many pictures kept the host is taken to clean up too seldom, or never. Only
            // pictures given back count: within one frame a node may lend thousands at once (a
            // graph that takes it through many chains), all of them given back by the frame's end.
            constexpr size_t kMostKept = 100;
            if (held_.count(picture) != 0) {
                kept_.insert(picture);
                if (kept_.size() > kMostKept) {
                    fail("holds more than " + std::to_string(kMostKept) +
                         " pictures: the host does not clean it up");
                }
            }
        }
    }
    double getDuration() override {
        check("asked for its duration");
        static const ZephString kLength(u"length");
        return movfx::readDecimal(*this, kLength, 0.0);
    }

protected:
    void check(const char* what) const {
        if (std::this_thread::get_id() != owner_) {
            fail(std::string(what) + " on another thread than the one that created it");
        }
    }
    [[noreturn]] void fail(const std::string& message) const {
        std::fprintf(stderr, "test plug-in: node %s %s\n", narrow(getName()).c_str(),
                     message.c_str());
        std::fflush(stderr);
        std::abort();
    }
    // A node sets its needs-cleanup flag when it starts holding a new picture, not when it lends
    // one it holds again.
    Picture* lend(Picture* picture) {
        if (picture != nullptr) {
            if (held_.count(picture) == 0) {
                setNeedsCleanup(true);
            }
            held_[picture] = picture;
            kept_.erase(picture);
            ++lent_;
        }
        return picture;
    }
    // Sources keep their picture until cleanup; wrapping nodes delete theirs when given back.
    virtual void released(Picture*) {}
    void drop(Picture* picture) {
        auto it = held_.find(picture);
        if (it != held_.end()) {
            delete it->second;
            held_.erase(it);
        }
        kept_.erase(picture);
    }
    virtual void dropAll() {
        for (auto& [key, picture] : held_) {
            delete picture;
        }
        held_.clear();
        kept_.clear();
    }
    Picture* firstHeld() const { return held_.empty() ? nullptr : held_.begin()->second; }

private:
    std::thread::id owner_;
    std::map<Picture*, Picture*> held_;
    std::set<Picture*> kept_;  // held, and given back: what only a cleanup frees
    int lent_ = 0;
};

// TPattern: red = base + x, green = 10 × gain + y, blue = 128 if invert + 10 × shade + the
// label's length (at most 9), alpha 255. Fallbacks differ from the description's defaults.
class TPattern : public TestNode {
public:
    static constexpr char kGuid[] = "{7E570001-0000-4000-8000-000000000001}";
    explicit TPattern(const ZephString& name) : TestNode(name, kGuid) {}
    Picture* getPicture(double, Picture*) override {
        check("asked for a picture");
        if (Picture* held = firstHeld()) {
            return lend(held);
        }
        static const ZephString kWidth(u"width"), kHeight(u"height"), kBase(u"base"),
            kGain(u"gain"), kInvert(u"invert"), kShade(u"shade"), kLabel(u"label");
        auto* picture = new TestPicture(
            static_cast<uint32_t>(movfx::readInteger(*this, kWidth, 1)),
            static_cast<uint32_t>(movfx::readInteger(*this, kHeight, 1)),
            [](const TestPicture& p, uint32_t x, uint32_t y) {
                return TestPicture::Rgba{static_cast<uint8_t>(p.base + static_cast<int32_t>(x)),
                                         static_cast<uint8_t>(p.green + y), p.blue, 255};
            });
        picture->base = movfx::readInteger(*this, kBase, 99);
        picture->green =
            static_cast<uint8_t>(std::lround(movfx::readDecimal(*this, kGain, 7.7) * 10));
        const size_t label = movfx::readString(*this, kLabel).size();
        picture->blue =
            static_cast<uint8_t>((movfx::readBoolean(*this, kInvert, false) ? 128 : 0) +
                                 10 * movfx::readEnum(*this, kShade, 0) + (label > 9 ? 9 : label));
        return lend(picture);
    }
};

// TFile: one pixel, red = the length of "path" as stored, green 255 when the expanded path
// names a file that begins with "OK". Building the picture prints a line on standard output,
// as the BMP reader prints its warnings.
bool beginsWithOk(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[2] = {};
    return in.read(head, 2) && head[0] == 'O' && head[1] == 'K';
}

class TFile : public TestNode {
public:
    static constexpr char kGuid[] = "{7E570002-0000-4000-8000-000000000002}";
    explicit TFile(const ZephString& name) : TestNode(name, kGuid) {}
    Picture* getPicture(double, Picture*) override {
        check("asked for a picture");
        if (Picture* held = firstHeld()) {
            return lend(held);
        }
        static const ZephString kPath(u"path");
        const ZephString path = movfx::readString(*this, kPath);
        const std::string expanded = narrow(getParent()->expandPath(path));
        std::printf("TestPlugin Warning: reading %s\n", expanded.c_str());
        std::fflush(stdout);
        auto* picture = new TestPicture(1, 1, [](const TestPicture& p, uint32_t, uint32_t) {
            return TestPicture::Rgba{p.red, p.green, 7, 255};
        });
        picture->red = static_cast<uint8_t>(path.size());
        picture->green = beginsWithOk(expanded) ? 255 : 0;
        return lend(picture);
    }
};

bool checkPath(const _ZEPHParameter& parameter) {
    return parameter.type == ZEPH_TYPE_STRING && ZephString(parameter.name) == u"path" &&
           beginsWithOk(narrow(parameter.value.text));
}

// TText: one pixel, red 255 when "font-path" is an absolute path to a file that opens, green
// the length of "font-path".
class TText : public TestNode {
public:
    static constexpr char kGuid[] = "{7E570005-0000-4000-8000-000000000005}";
    explicit TText(const ZephString& name) : TestNode(name, kGuid) {}
    Picture* getPicture(double, Picture*) override {
        check("asked for a picture");
        if (Picture* held = firstHeld()) {
            return lend(held);
        }
        static const ZephString kFontPath(u"font-path");
        const std::string path = narrow(movfx::readString(*this, kFontPath));
        auto* picture = new TestPicture(1, 1, [](const TestPicture& p, uint32_t, uint32_t) {
            return TestPicture::Rgba{p.red, p.green, 0, 255};
        });
        // Absolute as the system reads it: "/..." on Linux, "C:\\..." on Windows.
        const bool absolute = std::filesystem::path(path).is_absolute();
        picture->red = absolute && std::ifstream(path).good() ? 255 : 0;
        picture->green = static_cast<uint8_t>(path.size());
        return lend(picture);
    }
};

// TClock: one pixel per request, red and green the low and high bytes of round(100 t); no
// picture past "blank-after".
class TClock : public TestNode {
public:
    static constexpr char kGuid[] = "{7E570006-0000-4000-8000-000000000006}";
    explicit TClock(const ZephString& name) : TestNode(name, kGuid) {}
    Picture* getPicture(double t, Picture*) override {
        check("asked for a picture");
        static const ZephString kBlankAfter(u"blank-after");
        if (t > movfx::readDecimal(*this, kBlankAfter, INFINITY)) {
            return nullptr;
        }
        auto* picture = new TestPicture(1, 1, [](const TestPicture& p, uint32_t, uint32_t) {
            return TestPicture::Rgba{static_cast<uint8_t>(p.base),
                                     static_cast<uint8_t>(p.base >> 8), 50, 255};
        });
        picture->base = static_cast<int32_t>(std::lround(t * 100));
        return lend(picture);
    }

protected:
    void released(Picture* picture) override { drop(picture); }
};

// Wraps an input picture and gives it back to its node when deleted.
class WrappingPicture : public Picture {
public:
    WrappingPicture(std::vector<std::pair<VideoObject*, Picture*>> inputs)
        : inputs_(std::move(inputs)) {
        uint32_t width = 0, height = 0;
        for (const auto& [node, picture] : inputs_) {
            width = std::max(width, picture->getWidth());
            height = std::max(height, picture->getHeight());
        }
        setResolution(width, height);
    }
    ~WrappingPicture() override {
        for (const auto& [node, picture] : inputs_) {
            node->releasePicture(picture);
        }
    }
    void getPixel(uint32_t x, uint32_t y, uint8_t* r, uint8_t* g, uint8_t* b,
                  uint8_t* a) const override {
        if (!inputs_.empty()) {
            inputs_.back().second->getPixel(x, y, r, g, b, a);
        }
    }

private:
    std::vector<std::pair<VideoObject*, Picture*>> inputs_;
};

// TFilter shows its input; with "hold" it keeps the pictures it is given back until cleanup.
class TFilter : public TestNode {
public:
    static constexpr char kGuid[] = "{7E570003-0000-4000-8000-000000000003}";
    explicit TFilter(const ZephString& name) : TestNode(name, kGuid) {}
    Picture* getPicture(double t, Picture*) override {
        check("asked for a picture");
        static const ZephString kInput(u"input");
        VideoObject* input = movfx::readReference(*this, kInput);
        Picture* picture = input != nullptr ? input->getPicture(t, nullptr) : nullptr;
        if (picture == nullptr) {
            return nullptr;
        }
        return lend(new WrappingPicture({{input, picture}}));
    }
    double getDuration() override {
        check("asked for its duration");
        static const ZephString kInput(u"input");
        VideoObject* input = movfx::readReference(*this, kInput);
        return input != nullptr ? input->getDuration() : 0.0;
    }

protected:
    void released(Picture* picture) override {
        static const ZephString kHold(u"hold");
        if (!movfx::readBoolean(*this, kHold, false)) {
            drop(picture);
        }
    }
};

// TStack shows the last of its inputs that gives a picture; its size is the largest.
class TStack : public TestNode {
public:
    static constexpr char kGuid[] = "{7E570004-0000-4000-8000-000000000004}";
    explicit TStack(const ZephString& name) : TestNode(name, kGuid) {}
    Picture* getPicture(double t, Picture*) override {
        check("asked for a picture");
        std::vector<std::pair<VideoObject*, Picture*>> inputs;
        static const ZephString kInput(u"input");
        const _ZEPHParameter& list = getParameter(kInput);
        for (uint64_t i = 0; list.type == ZEPH_TYPE_LIST && i < list.count; ++i) {
            const _ZEPHListElement& element = list.value.list[i];
            VideoObject* input = element.type == ZEPH_TYPE_REFERENCE
                                     ? movfx::resolveReference(*this, element.value.text)
                                     : nullptr;
            if (Picture* picture = input != nullptr ? input->getPicture(t, nullptr) : nullptr) {
                inputs.emplace_back(input, picture);
            }
        }
        return lend(new WrappingPicture(std::move(inputs)));
    }

protected:
    void released(Picture* picture) override { drop(picture); }
};

class TBadDefault : public TestNode {
public:
    static constexpr char kGuid[] = "{7E570007-0000-4000-8000-000000000007}";
    explicit TBadDefault(const ZephString& name) : TestNode(name, kGuid) {}
    Picture* getPicture(double, Picture*) override { return nullptr; }
};

template <class Node>
struct Table {
    static unsigned int getName(ZephChar** name) {
        return ObjectDescription::getName(Node::kGuid, name);
    }
    static unsigned int getNickname(ZephChar** text, const ZephChar* lang) {
        return ObjectDescription::getNickname(Node::kGuid, text, lang);
    }
    static unsigned int getDescription(ZephChar** text, const ZephChar* lang) {
        return ObjectDescription::getDescription(Node::kGuid, text, lang);
    }
    static unsigned int getClassificationList(ZephChar*** list, unsigned int* count) {
        return ObjectDescription::getClassificationList(Node::kGuid, list, count);
    }
    static unsigned int getParameterDescriptionList(_ZEPHParameterDescription** list,
                                                    unsigned int* count, const ZephChar* lang) {
        return ObjectDescription::getParameterDescriptionList(Node::kGuid, list, count, lang);
    }
    static int create(VideoObject** node, const ZephChar* name) {
        *node = new Node(ZephString(name));
        return 0;
    }
    static int destroy(VideoObject* node) {
        delete node;
        return 0;
    }
    static int fill(ZephTypeEntryPoints& t) {
        if (t.size != kTypeEntryPointsSize) {
            return 1;
        }
        t.getName = &getName;
        t.releaseName = &ObjectDescription::releaseName;
        t.getNickname = &getNickname;
        t.releaseNickname = &ObjectDescription::releaseNickname;
        t.getDescription = &getDescription;
        t.releaseDescription = &ObjectDescription::releaseDescription;
        t.getClassificationList = &getClassificationList;
        t.releaseClassificationList = &ObjectDescription::releaseClassificationList;
        t.getParameterDescriptionList = &getParameterDescriptionList;
        t.releaseParameterDescriptionList = &ObjectDescription::releaseParameterDescriptionList;
        t.create = &create;
        t.destroy = &destroy;
        return 0;
    }
};

struct Type {
    const char* guid;
    int (*fill)(ZephTypeEntryPoints&);
};
const Type kTypes[] = {
    {TPattern::kGuid, &Table<TPattern>::fill},
    {TFile::kGuid, &Table<TFile>::fill},
    {TFilter::kGuid, &Table<TFilter>::fill},
    {TStack::kGuid, &Table<TStack>::fill},
    {TText::kGuid, &Table<TText>::fill},
    {TClock::kGuid, &Table<TClock>::fill},
    {TBadDefault::kGuid, &Table<TBadDefault>::fill},
};
const char* const kListed[] = {TPattern::kGuid, TFile::kGuid, TFilter::kGuid, TStack::kGuid,
                               kMissingGuid,    TText::kGuid, TClock::kGuid,  TBadDefault::kGuid};
constexpr uint32_t kListedCount = sizeof kListed / sizeof kListed[0];

int getPluginInfo(void* record) {
    auto* r = static_cast<ZephPluginIdentity*>(record);
    if (r == nullptr || r->size != kPluginIdentitySize) {
        return 1;
    }
    std::memcpy(r->guid, kPluginGuid, kGuidTextBytes);
    r->version = 1;
    return 0;
}
int getInterfaceCount(void* record) {
    auto* r = static_cast<ZephInterfaceCount*>(record);
    if (r == nullptr || r->size != kInterfaceCountSize) {
        return 1;
    }
    r->count = 1;
    return 0;
}
int getInterfaceList(void* record) {
    auto* r = static_cast<ZephInterfaceList*>(record);
    if (r == nullptr || r->size != kInterfaceListSize) {
        return 1;
    }
    r->written = 0;
    if (r->capacity > 0) {
        std::memcpy(r->buffer, kVideoObjectInterface, kGuidTextBytes);
        r->written = 1;
    }
    return 0;
}
bool isVideoInterface(const char* guid) {
    return std::memcmp(guid, kVideoObjectInterface, kGuidTextBytes) == 0;
}
int getImplementationCount(void* record) {
    auto* r = static_cast<ZephImplementationCount*>(record);
    if (r == nullptr || r->size != kImplementationCountSize) {
        return 1;
    }
    r->count = isVideoInterface(r->guid) ? kListedCount : 0;
    return 0;
}
int getImplementationList(void* record) {
    auto* r = static_cast<ZephImplementationList*>(record);
    if (r == nullptr || r->size != kImplementationListSize) {
        return 1;
    }
    r->written = 0;
    for (uint32_t i = 0; isVideoInterface(r->guid) && i < kListedCount && i < r->capacity; ++i) {
        std::memcpy(r->buffer + size_t{i} * kGuidTextBytes, kListed[i], kGuidTextBytes);
        r->written = i + 1;
    }
    return 0;
}

}  // namespace

TEST_PLUGIN_EXPORT int YPI_Initialize() {
    ObjectDescription::loadDescriptionXml(reinterpret_cast<const char*>(render_test_plugin_xml),
                                          static_cast<int>(render_test_plugin_xml_size));
    ObjectDescription::addValidationCheck(TFile::kGuid, u"path", &checkPath);
    return 0;
}

TEST_PLUGIN_EXPORT int YPI_GetEntryPoints(ZephEntryPointRequest* request) {
    if (request == nullptr || request->size != kEntryPointRequestSize ||
        request->record == nullptr) {
        return 1;
    }
    if (std::memcmp(request->guid, kPluginInfoInterface, kGuidTextBytes) == 0) {
        auto* ops = static_cast<ZephPluginInfoOperations*>(request->record);
        if (ops->size != kPluginInfoOperationsSize) {
            return 1;
        }
        ops->getPluginInfo = &getPluginInfo;
        ops->getInterfaceCount = &getInterfaceCount;
        ops->getInterfaceList = &getInterfaceList;
        ops->getImplementationCount = &getImplementationCount;
        ops->getImplementationList = &getImplementationList;
        return 0;
    }
    for (const Type& type : kTypes) {
        if (std::memcmp(request->guid, type.guid, kGuidTextBytes) == 0) {
            return type.fill(*static_cast<ZephTypeEntryPoints*>(request->record));
        }
    }
    return 1;
}

TEST_PLUGIN_EXPORT int YPI_Shutdown() {
    return 0;
}
