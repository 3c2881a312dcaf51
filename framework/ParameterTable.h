// The parameters of a node type, each stated once in a row: what the description document says
// of it (its type, its default as written there) and what the node's accessor answers when the
// parameter is absent or of another type (the fallback), which is not always the document's
// default. A node type lists its rows, its base's included, in the document's order as
// `kParameters`; tests/plugin/ParameterTableTest.cpp holds plugin/description.xml to the lists.
//
// An accessor reads its row: `return movfx::readInteger<kTop>(*this);`. The row is a template
// argument so that the read keeps the row's name as a wide string made once, on first use, and
// costs what a hand-written accessor does: it runs for every pixel of a text picture.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <span>

#include "advice/ValueUse.h"
#include "framework/Parameters.h"
#include "host/zeph.h"

namespace movfx {

// The value types, as the description document names them; its lists are lists of references.
enum class ParameterType {
    kBoolean,
    kInteger,
    kDecimal,
    kString,
    kReference,
    kEnum,
    kReferenceList
};

// A default as the description document writes it: the text and the type its value element
// names (the decimal times write theirs as integers). No text: the document gives none.
struct DocumentDefault {
    const char* text = nullptr;
    ParameterType type = ParameterType::kInteger;
};

struct Parameter {
    // The most values an enumeration row holds (a title's entrances take nine).
    static constexpr uint32_t kMaxValues = 12;

    const char16_t* name;
    ParameterType type;
    DocumentDefault documentDefault;
    // The integer, enumeration index, decimal or boolean (0 or 1) the accessor answers without a
    // value of the type. Strings fall back to the empty string and references to none: 0 there.
    double fallback = 0.0;
    // Enumerations: the value names in index order.
    std::array<const char*, kMaxValues> values{};
    uint32_t valueCount = 0;
    // The values the node makes use of, and what it does with the others. A bounded row writes
    // its limits once, as `least` and `most`: its range says "{}" where they stand ("pixels, {}"
    // reads "pixels, 0 to 16384").
    const char* range = "";
    const char* summary = "";
    // What the document's "required" says; every parameter of the module is marked required.
    bool required = true;
    ValueUse use = ValueUse::kAsRead;
    // The numbers the node takes (integer and decimal rows); a host refuses others at load
    // (advice/RowWarnings.h). Unbounded unless the row is made with `bounded`.
    double least = -std::numeric_limits<double>::infinity();
    double most = std::numeric_limits<double>::infinity();

    constexpr std::span<const char* const> valueNames() const {
        return {values.data(), valueCount};
    }
    constexpr bool isBounded() const {
        return least > -std::numeric_limits<double>::infinity() ||
               most < std::numeric_limits<double>::infinity();
    }
};

// The rows, one call each. A default is the document's text for it, or null where it has none.
constexpr Parameter integer(const char16_t* name, const char* documentDefault, int32_t fallback,
                            const char* range, const char* summary,
                            ValueUse use = ValueUse::kAsRead) {
    return {name,
            ParameterType::kInteger,
            {documentDefault, ParameterType::kInteger},
            static_cast<double>(fallback),
            {},
            0,
            range,
            summary,
            true,
            use};
}

// A colour level: an integer read as its low 8 bits (readByte).
constexpr Parameter lowByte(const char16_t* name, const char* documentDefault, uint8_t fallback,
                            const char* range, const char* summary) {
    return integer(name, documentDefault, fallback, range, summary, ValueUse::kLowByte);
}

// The face of a font file: an integer read as its low 8 bits (readByte) as well.
constexpr Parameter faceIndex(const char16_t* name, const char* documentDefault, uint8_t fallback,
                              const char* range, const char* summary) {
    return integer(name, documentDefault, fallback, range, summary, ValueUse::kFaceIndex);
}

// The document's default of a decimal is given with the type it is written as.
constexpr Parameter decimal(const char16_t* name, DocumentDefault documentDefault, double fallback,
                            const char* range, const char* summary,
                            ValueUse use = ValueUse::kAsRead) {
    return {name, ParameterType::kDecimal, documentDefault, fallback, {}, 0, range, summary, true,
            use};
}

constexpr bool holdsPlaceholder(const char* text) {
    for (; *text != 0; ++text) {
        if (text[0] == '{' && text[1] == '}') {
            return true;
        }
    }
    return false;
}

// A number row whose values outside least…most the node does not take: a host refuses them at
// load, with their place, instead of the node clamping a mistake silently. Its range text says
// "{}" for the limits, which are not written again there: a row without it does not compile.
constexpr Parameter bounded(Parameter row, double least, double most) {
    if (!holdsPlaceholder(row.range)) {
        throw "a bounded row's range says {} where its limits stand";
    }
    row.least = least;
    row.most = most;
    return row;
}

constexpr Parameter boolean(const char16_t* name, const char* documentDefault, bool fallback,
                            const char* range, const char* summary) {
    return {name,
            ParameterType::kBoolean,
            {documentDefault, ParameterType::kBoolean},
            fallback ? 1.0 : 0.0,
            {},
            0,
            range,
            summary};
}

template <uint32_t N>
constexpr Parameter enumeration(const char16_t* name, const char* const (&values)[N],
                                const char* documentDefault, int32_t fallback, const char* range,
                                const char* summary) {
    static_assert(N <= Parameter::kMaxValues);
    Parameter row{name,
                  ParameterType::kEnum,
                  {documentDefault, ParameterType::kEnum},
                  static_cast<double>(fallback),
                  {},
                  N,
                  range,
                  summary};
    for (uint32_t i = 0; i < N; ++i) {
        row.values[i] = values[i];
    }
    return row;
}

constexpr Parameter string(const char16_t* name, const char* range, const char* summary,
                           ValueUse use = ValueUse::kAsRead) {
    return {name, ParameterType::kString, {}, 0.0, {}, 0, range, summary, true, use};
}

constexpr Parameter reference(const char16_t* name, const char* range, const char* summary) {
    return {name, ParameterType::kReference, {}, 0.0, {}, 0, range, summary};
}

constexpr Parameter referenceList(const char16_t* name, const char* range, const char* summary) {
    return {name, ParameterType::kReferenceList, {}, 0.0, {}, 0, range, summary};
}

// The readers below keep the row's name as a wide string of their own, made on first use and
// kept for the life of the module: a reader then compiles to what a hand-written accessor does
// (bench/count-instructions counts the same per text pixel), which a call to parameterName would
// not. An accessor that reads the record itself takes the name from here.
template <const Parameter& row>
const ZephString& parameterName() {
    static const ZephString name(row.name);
    return name;
}

template <const Parameter& row>
int32_t readInteger(const ZephObject& node) {
    static_assert(row.type == ParameterType::kInteger);
    static const ZephString name(row.name);
    return readInteger(node, name, static_cast<int32_t>(row.fallback));
}

// A colour channel or a face index: the low 8 bits of an integer.
template <const Parameter& row>
uint8_t readByte(const ZephObject& node) {
    static_assert(row.use == ValueUse::kLowByte || row.use == ValueUse::kFaceIndex,
                  "a byte is read from a lowByte or faceIndex row");
    static_assert(row.fallback >= 0 && row.fallback <= 255, "a byte's fallback is a byte");
    static const ZephString name(row.name);
    return readByte(node, name, static_cast<uint8_t>(row.fallback));
}

template <const Parameter& row>
double readDecimal(const ZephObject& node) {
    static_assert(row.type == ParameterType::kDecimal);
    static const ZephString name(row.name);
    return readDecimal(node, name, row.fallback);
}

template <const Parameter& row>
bool readBoolean(const ZephObject& node) {
    static_assert(row.type == ParameterType::kBoolean);
    static const ZephString name(row.name);
    return readBoolean(node, name, row.fallback != 0.0);
}

template <const Parameter& row>
int32_t readEnum(const ZephObject& node) {
    static_assert(row.type == ParameterType::kEnum);
    static_assert(row.fallback >= 0 && row.fallback < row.valueCount, "the fallback is a value");
    static const ZephString name(row.name);
    return readEnum(node, name, static_cast<int32_t>(row.fallback));
}

template <const Parameter& row>
ZephString readString(const ZephObject& node) {
    static_assert(row.type == ParameterType::kString);
    static const ZephString name(row.name);
    return readString(node, name);
}

template <const Parameter& row>
VideoObject* readReference(const ZephObject& node) {
    static_assert(row.type == ParameterType::kReference);
    static const ZephString name(row.name);
    return readReference(node, name);
}

}  // namespace movfx
