// Small helpers for tests: parameter setters and spy nodes that record what is asked of them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/zeph.h"

namespace movfx::test {

// Parameter setters: each builds a record and hands it to the node's store (a deep copy).
inline void setInteger(ZephObject& node, const char16_t* name, int32_t value) {
    _ZEPHParameter p{name, ZEPH_TYPE_INTEGER, {.integer = value}, 0, 0};
    node.setParameter(p);
}
inline void setDecimal(ZephObject& node, const char16_t* name, double value) {
    _ZEPHParameter p{name, ZEPH_TYPE_DECIMAL, {.decimal = value}, 0, 0};
    node.setParameter(p);
}
inline void setBoolean(ZephObject& node, const char16_t* name, bool value) {
    _ZEPHParameter p{name, ZEPH_TYPE_BOOLEAN, {.boolean = static_cast<uint8_t>(value)}, 0, 0};
    node.setParameter(p);
}
inline void setString(ZephObject& node, const char16_t* name, const std::u16string& value) {
    _ZEPHParameter p{name, ZEPH_TYPE_STRING, {.text = value.c_str()}, 0, 0};
    node.setParameter(p);
}
inline void setReference(ZephObject& node, const char16_t* name, const std::u16string& target) {
    _ZEPHParameter p{name, ZEPH_TYPE_REFERENCE, {.text = target.c_str()}, 0, 0};
    node.setParameter(p);
}
inline void setEnum(ZephObject& node, const char16_t* name, int32_t index) {
    _ZEPHParameter p{name, ZEPH_TYPE_ENUM, {.bits = 0}, 0, index};
    node.setParameter(p);
}
// A list of references to the named nodes.
inline void setReferenceList(ZephObject& node, const char16_t* name,
                             const std::vector<std::u16string>& targets) {
    std::vector<_ZEPHListElement> elements;
    for (const std::u16string& target : targets) {
        elements.push_back({ZEPH_TYPE_REFERENCE, {.text = target.c_str()}});
    }
    _ZEPHParameter p{name, ZEPH_TYPE_LIST, {.list = elements.data()}, elements.size(), 0};
    node.setParameter(p);
}
inline void setList(ZephObject& node, const char16_t* name,
                    const std::vector<_ZEPHListElement>& elements) {
    _ZEPHParameter p{name, ZEPH_TYPE_LIST, {.list = elements.data()}, elements.size(), 0};
    node.setParameter(p);
}
inline void unset(ZephObject& node, const char16_t* name) {
    _ZEPHParameter p{name, ZEPH_TYPE_NONE, {.bits = 0}, 0, 0};
    node.setParameter(p);
}

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};

inline Rgba pixelOf(const Picture& picture, uint32_t x, uint32_t y) {
    Rgba p;
    picture.getPixel(x, y, &p.r, &p.g, &p.b, &p.a);
    return p;
}

// A picture of a given size whose pixels come from a function of the position.
class FunctionPicture : public Picture {
public:
    using Function = std::function<Rgba(uint32_t x, uint32_t y)>;
    FunctionPicture(uint32_t width, uint32_t height, Function function)
        : function_(std::move(function)) {
        setResolution(width, height);
    }
    void getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override {
        const Rgba p = function_(x, y);
        if (red != nullptr)
            *red = p.r;
        if (green != nullptr)
            *green = p.g;
        if (blue != nullptr)
            *blue = p.b;
        if (alpha != nullptr)
            *alpha = p.a;
    }

private:
    Function function_;
};

// A node that records every call made on it. By default it makes a new FunctionPicture for
// every getPicture (owning it until it is released or the spy is destroyed); with
// `samePicture` it hands out one picture for every request; with `givesNone` it gives none.
class SpyNode : public VideoObject {
public:
    struct Request {
        double timestamp;
        Picture* offered;
    };

    explicit SpyNode(const std::u16string& name, uint32_t width = 4, uint32_t height = 4,
                     FunctionPicture::Function pixels = nullptr)
        : VideoObject(name), width_(width), height_(height), pixels_(std::move(pixels)) {
        if (!pixels_) {
            pixels_ = [](uint32_t x, uint32_t y) {
                return Rgba{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7, 255};
            };
        }
    }

    double duration = 0.0;
    // Called at the start of every getPicture and getDuration: a way back into the graph.
    std::function<void()> onRequest;
    bool samePicture = false;
    bool givesNone = false;
    std::vector<Request> requests;
    std::vector<Picture*> released;
    std::vector<Picture*> handedOut;
    int durationCalls = 0;
    int cleanups = 0;

    void cleanup() override {
        ++cleanups;
        setNeedsCleanup(false);
    }
    Picture* getPicture(double timestamp, Picture* offered) override {
        if (onRequest) {
            onRequest();
        }
        requests.push_back({timestamp, offered});
        if (givesNone) {
            return nullptr;
        }
        if (samePicture && !owned_.empty()) {
            handedOut.push_back(owned_.front().get());
            return owned_.front().get();
        }
        owned_.push_back(std::make_unique<FunctionPicture>(width_, height_, pixels_));
        handedOut.push_back(owned_.back().get());
        return owned_.back().get();
    }
    void releasePicture(Picture* picture) override { released.push_back(picture); }
    double getDuration() override {
        if (onRequest) {
            onRequest();
        }
        ++durationCalls;
        return duration;
    }

    // How often a picture was given back.
    int releaseCount(const Picture* picture) const {
        int count = 0;
        for (const Picture* p : released) {
            count += p == picture ? 1 : 0;
        }
        return count;
    }

private:
    uint32_t width_;
    uint32_t height_;
    FunctionPicture::Function pixels_;
    std::vector<std::unique_ptr<FunctionPicture>> owned_;
};

// A graph manager with nodes that the test owns; adding makes the manager their parent.
class TestGraph {
public:
    explicit TestGraph(std::u16string basePath = {}) : manager(std::move(basePath)) {}
    ZEPHMgr manager;

    template <class Node, class... Args>
    Node& add(Args&&... args) {
        auto node = std::make_unique<Node>(std::forward<Args>(args)...);
        Node& ref = *node;
        manager.addVideoObject(node.get());
        nodes_.push_back(std::move(node));
        return ref;
    }
    // Nodes are destroyed in reverse order of adding, so consumers (added after their inputs)
    // go before the nodes they hold pictures of.
    ~TestGraph() {
        while (!nodes_.empty()) {
            nodes_.pop_back();
        }
    }

private:
    std::vector<std::unique_ptr<VideoObject>> nodes_;
};

}  // namespace movfx::test
