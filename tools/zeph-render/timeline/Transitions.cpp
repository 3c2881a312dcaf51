#include "tools/zeph-render/timeline/Transitions.h"

namespace zephrender {
namespace {

// A slide, a wipe and a push are named by the way the picture moves: "slide-left" moves both
// pictures left (west), the new one coming in from the right; "wipe-left" moves the edge left
// and "push-left" both pictures, the new one again coming in from the right (VOWipe's and
// VOPush's own "left"). Only the nodes with an "easing" take the transition's "easing".
const TransitionKind kTransitions[] = {
    {"dissolve", "VODissolve", "{}", nullptr, nullptr, nullptr, false},
    {"dip", "VODissolve", "{}", "color", "via", "#000000", false},
    {"slide-left", "VOSlideTransition", R"({"direction": "west"})", nullptr, nullptr, nullptr,
     false},
    {"slide-right", "VOSlideTransition", R"({"direction": "east"})", nullptr, nullptr, nullptr,
     false},
    {"slide-up", "VOSlideTransition", R"({"direction": "north"})", nullptr, nullptr, nullptr,
     false},
    {"slide-down", "VOSlideTransition", R"({"direction": "south"})", nullptr, nullptr, nullptr,
     false},
    {"wipe-left", "VOWipe", R"({"direction": "left"})", nullptr, nullptr, nullptr, true},
    {"wipe-right", "VOWipe", R"({"direction": "right"})", nullptr, nullptr, nullptr, true},
    {"wipe-up", "VOWipe", R"({"direction": "up"})", nullptr, nullptr, nullptr, true},
    {"wipe-down", "VOWipe", R"({"direction": "down"})", nullptr, nullptr, nullptr, true},
    {"push-left", "VOPush", R"({"direction": "left"})", nullptr, nullptr, nullptr, true},
    {"push-right", "VOPush", R"({"direction": "right"})", nullptr, nullptr, nullptr, true},
    {"push-up", "VOPush", R"({"direction": "up"})", nullptr, nullptr, nullptr, true},
    {"push-down", "VOPush", R"({"direction": "down"})", nullptr, nullptr, nullptr, true},
    {"iris-open", "VOIris", R"({"mode": "open"})", nullptr, nullptr, nullptr, true},
    {"iris-close", "VOIris", R"({"mode": "close"})", nullptr, nullptr, nullptr, true},
    {"cut", nullptr, "{}", nullptr, nullptr, nullptr, false},
};

}  // namespace

const TransitionKind* findTransition(const std::string& name) {
    for (const TransitionKind& kind : kTransitions) {
        if (name == kind.name) {
            return &kind;
        }
    }
    return nullptr;
}

std::vector<std::string> transitionNames() {
    std::vector<std::string> names;
    for (const TransitionKind& kind : kTransitions) {
        names.emplace_back(kind.name);
    }
    return names;
}

}  // namespace zephrender
