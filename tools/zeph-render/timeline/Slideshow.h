// --slideshow: the timeline of a film made of photos and clips, each a scene of its own with a
// dissolve between them, a title over the first and music under them all, for a person to render
// at once or to write out and edit further.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/zeph-render/base/Base.h"

namespace zephrender {

struct SlideshowPlan {
    std::vector<std::string> photos;  // the paths the timeline names, in order
    std::optional<std::string> music;
    std::optional<std::string> title;
};

// How long each photo shows, and the dissolve between two of them.
constexpr double kSlideSeconds = 4;
constexpr double kSlideDissolve = 1;
constexpr double kSlideMusicFadeOut = 2;

Json slideshowTimeline(const SlideshowPlan& plan);

// The timeline as a person writes it: one scene or transition a line.
std::string writeTimeline(const Json& timeline);

// Whether the file is a clip (by its extension): its scene lasts as long as the clip.
bool isClipName(const std::string& path);

// Whether the file is a photo (by its extension), as a folder given to --slideshow holds them.
bool isPhotoName(const std::string& path);

}  // namespace zephrender
