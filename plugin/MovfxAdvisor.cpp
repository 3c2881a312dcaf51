/*
 * Answers a host's questions about a node from its implementation GUID and given values, without
 * having the node itself. Questions about memory, picture size, files, fonts and whole nodes
 * compare the GUID with the few types that have something to say, and other types get an empty
 * answer. Questions about a single value or a role go through the registration table instead, so a
 * type added there is covered without a change here. The advisor keeps no state between calls.
 */
#include "MovfxAdvisor.h"

#include <span>

#include "advice/RowWarnings.h"
#include "combinations/VOAlphaBlendTransition.h"
#include "combinations/VOSlideTransition.h"
#include "filters/VORepeaterFilter.h"
#include "plugin/Registration.h"
#include "sources/BmpFileAdvice.h"
#include "sources/TextAdvice.h"
#include "sources/VOBmpFile.h"
#include "sources/VOColor.h"
#include "sources/VOText.h"

namespace movfx::advice {
namespace {

// The picture of a node sized by its integer "width" and "height", each taken as the unsigned
// 32-bit value of the same bits, as those nodes take them.
PictureSize sizedPicture(const NodeValues& values, const Parameter& width,
                         const Parameter& height) {
    // When ofType finds no integer of that name, the row's fallback stands in. A negative value is
    // not refused but keeps its bits: -1 becomes a side of 4294967295.
    const auto side = [&values](std::string_view name, const Parameter& row) {
        const GivenValue* value = values.ofType(name, ZEPH_TYPE_INTEGER);
        return static_cast<uint32_t>(value != nullptr ? value->integer
                                                      : static_cast<int32_t>(row.fallback));
    };
    return {side("width", width), side("height", height)};
}

bool isTransition(const std::string& implGuid) {
    return implGuid == VOAlphaBlendTransition::kImplGuid ||
           implGuid == VOSlideTransition::kImplGuid;
}

class MovfxAdvisor final : public Advisor {
public:
    std::optional<MemoryShare> memoryShare(const std::string& implGuid, const NodeValues& values,
                                           const HostPlaces& places) const override {
        if (implGuid == VOBmpFile::kImplGuid) {
            return bmpFileMemory(values, places);
        }
        if (implGuid == VOText::kImplGuid) {
            // The text buffer comes from no file, so the file, width and height fields stay empty
            // or 0.
            return MemoryShare{textBufferBytes(values), {}, 0, 0, "its text buffer"};
        }
        return std::nullopt;
    }

    std::optional<PictureSize> pictureSize(const std::string& implGuid, const NodeValues& values,
                                           const HostPlaces& places) const override {
        if (implGuid == VOBmpFile::kImplGuid) {
            // This size comes from the headers of the file that "path" names, and is 1 by 1 when
            // they cannot be decoded.
            return bmpFilePictureSize(values, places);
        }
        if (implGuid == VOColor::kImplGuid) {
            return sizedPicture(values, VOColor::kWidth, VOColor::kHeight);
        }
        if (implGuid == VOText::kImplGuid) {
            return sizedPicture(values, VOText::kWidth, VOText::kHeight);
        }
        return std::nullopt;
    }

    std::optional<FileRefusal> fileRefusal(const std::string& implGuid,
                                           const std::u16string& path) const override {
        // For this type the optional is filled even when nothing speaks against the file, so a
        // caller must look at tooLarge and reason, not just at whether there is a value.
        if (implGuid == VOBmpFile::kImplGuid) {
            return bmpFileRefusal(path);
        }
        return std::nullopt;
    }

    std::vector<Warning> nodeWarnings(const std::string& implGuid, const NodeValues& values,
                                      const HostPlaces& places) const override {
        if (implGuid == VOText::kImplGuid) {
            return textWarnings(values, places);
        }
        // A duration's fallback is 0 seconds, which makes the node a still.
        if (isTransition(implGuid) && !values.given("duration")) {
            return {{"",
                     "without \"duration\" the transition lasts 0 seconds and becomes a still; "
                     "give the seconds it should take"}};
        }
        // As with the transitions, the test is whether "duration" was given, not what it holds: a
        // given 0 draws no warning here.
        if (implGuid == VORepeaterFilter::kImplGuid && !values.given("duration")) {
            return {{"",
                     "without \"duration\" the repeater lasts 0 seconds and becomes a still; give "
                     "the seconds it should last"}};
        }
        return {};
    }

    std::vector<Warning> fontWarnings(const std::string& implGuid, const NodeValues& values,
                                      const HostPlaces& places) const override {
        // The advice:: is needed: inside the class the plain name finds this member function,
        // which hides the free function of the same name.
        if (implGuid == VOText::kImplGuid) {
            return advice::fontWarnings(values, places, textFontChoice(values));
        }
        return {};
    }

    std::vector<Warning> valueWarnings(const std::string& implGuid, std::string_view param,
                                       const GivenValue& value,
                                       const HostPlaces& places) const override {
        // A GUID outside the table passes an empty span, so the row functions here and below need
        // no separate case for an unknown type.
        return rowWarnings(parameterRowsOf(implGuid), param, value, places);
    }

    std::string valueError(const std::string& implGuid, std::string_view param,
                           const GivenValue& value) const override {
        return rowError(parameterRowsOf(implGuid), param, value);
    }

    ValueUse valueUse(const std::string& implGuid, std::string_view param) const override {
        return rowUse(parameterRowsOf(implGuid), param);
    }

    // The roles are the registration table's.
    bool hasRole(const std::string& implGuid, Role role) const override {
        const RegistrationRow* row = findRow(kRegistrationTable, implGuid);
        // A GUID without a row plays no role; the null test must come first, because plays reads
        // the row.
        return row != nullptr && row->plays(role);
    }
};

}  // namespace

std::span<const Parameter* const> parameterRowsOf(const std::string& implGuid) {
    // The span views the node class's own static parameter array, so it owns nothing and stays
    // valid as long as the module is loaded.
    const RegistrationRow* row = findRow(kRegistrationTable, implGuid);
    return row != nullptr ? row->parameters : std::span<const Parameter* const>();
}

const Advisor& movfxAdvisor() {
    // Built on the first call, and only once even if several threads make that call together. All
    // callers share this object and must not delete it.
    static const MovfxAdvisor advisor;
    return advisor;
}

}  // namespace movfx::advice
