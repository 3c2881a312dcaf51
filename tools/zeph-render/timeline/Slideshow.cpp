#include "tools/zeph-render/timeline/Slideshow.h"

#include <algorithm>
#include <cctype>

#include "tools/zeph-render/timeline/Layers.h"
#include "tools/zeph-render/timeline/Timeline.h"

namespace zephrender {

Json slideshowTimeline(const SlideshowPlan& plan) {
    Json timeline = Json::array();
    for (size_t i = 0; i < plan.photos.size(); ++i) {
        if (i > 0) {
            timeline.push_back(
                {{"transition", "dissolve"}, {"duration", jsonNumber(kSlideDissolve)}});
        }
        Json layers = Json::array();
        layers.push_back({{"type", "VOImageFile"}, {"path", plan.photos[i]}, {"fit", "cover"}});
        if (i == 0 && plan.title) {
            // DejaVu, which Debian's desktops have; elsewhere the title warns and draws in the
            // family fontconfig finds instead. Outlined, so that it reads on any photo.
            layers.push_back({{"type", "VOTitle"},
                              {"text", *plan.title},
                              {"font", "DejaVu Sans Bold"},
                              {"font-size", 64},
                              {"outline-width", 3},
                              {"outline-color", "#000000"},
                              {"shadow-x", 3},
                              {"shadow-y", 3},
                              {"shadow-color", "#00000080"}});
        }
        timeline.push_back(
            {{"duration", jsonNumber(kSlideSeconds)}, {"layers", std::move(layers)}});
    }
    Json film = {
        {"canvas", {{"width", 1280}, {"height", 720}, {"fps", 30}, {"background", "#000000"}}},
        {"timeline", std::move(timeline)}};
    if (plan.music) {
        film["audio"] =
            Json::array({{{"path", *plan.music}, {"fade-out", jsonNumber(kSlideMusicFadeOut)}}});
    }
    return film;
}

std::string writeTimeline(const Json& film) {
    std::string out = "{\n";
    bool first = true;
    for (const auto& [key, value] : film.items()) {
        out += first ? "" : ",\n";
        first = false;
        out += "  " + Json(key).dump() + ": ";
        if (key == "timeline" && value.is_array()) {
            out += "[\n";
            for (size_t i = 0; i < value.size(); ++i) {
                out += i > 0 ? ",\n    " : "    ";
                out += compactJson(value[i]);
            }
            out += "\n  ]";
        } else {
            out += compactJson(value);
        }
    }
    return out + "\n}\n";
}

bool isClipName(const std::string& path) {
    static const char* const kClips[] = {".mp4", ".mov", ".mkv", ".webm", ".avi", ".m4v", ".mpg"};
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(std::begin(kClips), std::end(kClips), [&](const char* ending) {
        const std::string e(ending);
        return lower.size() > e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0;
    });
}

}  // namespace zephrender
