// The frames skipped for want of a picture: the first few are named one a line, the others
// counted and told in one line at the end, so that a range of a million frames without a picture
// gives a few lines instead of a million.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "tools/zeph-render/render/Job.h"

namespace zephrender {

class SkippedFrames {
public:
    static constexpr size_t kNamed = 5;

    // `what` says why in the summary: "gives no picture".
    SkippedFrames(const Job& job, std::string what) : job_(job), what_(std::move(what)) {}

    // `warning` is the whole warning about frame k, without the node.
    void skip(size_t k, const std::string& warning);
    void summarise() const;

private:
    const Job& job_;
    std::string what_;
    size_t named_ = 0;
    size_t more_ = 0;
    size_t first_ = 0;
    size_t last_ = 0;
};

}  // namespace zephrender
