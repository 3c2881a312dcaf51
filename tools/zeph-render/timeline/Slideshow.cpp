/*
 * Builds the timeline JSON for a slideshow and writes such a timeline out as text. Each path in
 * the plan becomes one scene, whose layer type and length depend on the file's extension, with a
 * dissolve between neighbouring scenes. The result is in the form expandTimeline reads, so it must
 * keep to that function's rules on keys, lengths and the placing of transitions.
 */
#include "tools/zeph-render/timeline/Slideshow.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

#include "tools/zeph-render/timeline/Layers.h"
#include "tools/zeph-render/timeline/Timeline.h"

namespace zephrender {

// Dissolves overlap the scenes they join, so three photos of 4 seconds start at 0, 3 and 6 and the
// film ends at 10 seconds, not 12.
Json slideshowTimeline(const SlideshowPlan& plan) {
    Json timeline = Json::array();
    for (size_t i = 0; i < plan.photos.size(); ++i) {
        // The expansion reports an error for a transition before the first scene or after the
        // last, so one is added only ahead of a later scene.
        if (i > 0) {
            timeline.push_back(
                {{"transition", "dissolve"}, {"duration", jsonNumber(kSlideDissolve)}});
        }
        Json layers = Json::array();
        const bool clip = isClipName(plan.photos[i]);
        layers.push_back({{"type", clip ? "VOVideoFile" : "VOImageFile"},
                          {"path", plan.photos[i]},
                          {"fit", "cover"}});
        // Layers are listed bottom to top, so the title must follow the picture to be drawn over
        // it.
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
        // A clip's scene lasts as long as the clip.
        Json scene = Json::object();
        // Without a "duration" the expansion measures the clip. One between two dissolves must
        // last at least 2 seconds, or checkLengths reports an error.
        if (!clip) {
            scene["duration"] = jsonNumber(kSlideSeconds);
        }
        scene["layers"] = std::move(layers);
        timeline.push_back(std::move(scene));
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

namespace {

bool endsWithOneOf(const std::string& path, std::initializer_list<const char*> endings) {
    std::string lower = path;
    // The unsigned char parameter matters: tolower is undefined for the negative values that
    // non-ASCII bytes can have as plain char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(endings.begin(), endings.end(), [&](const char* ending) {
        const std::string e(ending);
        // The length test comes first so that the subtraction cannot wrap; being strict, it also
        // refuses a path that is nothing but the ending.
        return lower.size() > e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0;
    });
}

}  // namespace

// slideshowTimeline makes an image layer of any path this refuses, without asking isPhotoName.
bool isClipName(const std::string& path) {
    return endsWithOneOf(path, {".mp4", ".mov", ".mkv", ".webm", ".avi", ".m4v", ".mpg"});
}

bool isPhotoName(const std::string& path) {
    return endsWithOneOf(path, {".jpg", ".jpeg", ".png", ".bmp", ".webp", ".tif", ".tiff"});
}

}  // namespace zephrender
