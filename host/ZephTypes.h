// Shared records and strings of the host framework: wide strings, parameter records and
// parameter descriptions, as the plug-ins and the host exchange them.
#pragma once

#include <cstdint>
#include <string>

// The host library's API. On Windows it is exported explicitly from zephm.dll (nothing else is)
// and imported by everyone else; elsewhere it keeps default visibility, so that code built with
// hidden visibility (the plug-in) still links to it.
#if defined(_WIN32)
#if defined(ZEPHM_BUILDING)
#define ZEPHM_API __declspec(dllexport)
#else
#define ZEPHM_API __declspec(dllimport)
#endif
#else
#define ZEPHM_API __attribute__((visibility("default")))
#endif

// A wide string holds unsigned 16-bit code units; wide text is a zero-terminated array of them.
using ZephString = std::u16string;
using ZephChar = char16_t;

// Type tags of a parameter record. Tag 0 means "no value"; "binary" takes tag 7.
enum ZephParameterType : int32_t {
    ZEPH_TYPE_NONE = 0,
    ZEPH_TYPE_BOOLEAN = 1,
    ZEPH_TYPE_INTEGER = 2,
    ZEPH_TYPE_DECIMAL = 3,
    ZEPH_TYPE_STRING = 4,
    ZEPH_TYPE_REFERENCE = 5,
    ZEPH_TYPE_ENUM = 6,
    ZEPH_TYPE_BINARY = 7,
    ZEPH_TYPE_LIST = 9,
};

struct _ZEPHListElement;

// The 8-byte value of a parameter record, read according to the tag.
union _ZEPHValue {
    uint8_t boolean;               // tag 1: non-zero for true
    int32_t integer;               // tag 2
    double decimal;                // tag 3
    const ZephChar* text;          // tags 4 and 5: string, or the referenced node's name
    const _ZEPHListElement* list;  // tag 9: first element
    const uint8_t* bytes;          // tag 7: binary data, element count bytes long
    uint64_t bits;
};
static_assert(sizeof(_ZEPHValue) == 8, "a parameter value is 8 bytes");

// One element of a list: a tag followed by an 8-byte value. With 32-bit pointers it is 16 bytes
// on Windows (the value 8-aligned) and 12 on Linux (4-aligned): host/ZephPluginRecords.h.
struct _ZEPHListElement {
    int32_t type;
    _ZEPHValue value;
};

// The parameter record: name, type tag, value, element count, enumeration index, in the order a
// plug-in reads them. With 32-bit pointers it is 32 bytes on Windows (8-byte members 8-aligned,
// padding at the end) and 28 on Linux (4-aligned): host/ZephPluginRecords.h.
struct _ZEPHParameter {
    const ZephChar* name;
    int32_t type;
    _ZEPHValue value;
    uint64_t count;     // lists: number of elements; binary: number of bytes
    int32_t enumIndex;  // enumerations: 0-based index into the enum-value list
};

// What the description document says of one parameter of one node type.
struct _ZEPHParameterDescription {
    const ZephChar* name;
    int32_t type;                       // a ZephParameterType tag
    int32_t elementType;                // lists: the element's tag; ZEPH_TYPE_NONE otherwise
    const ZephChar* const* enumValues;  // enumerations: names in index order
    uint32_t enumCount;
    bool required;
    const ZephChar* defaultText;  // the default as written, or null when there is none
    int32_t defaultType;          // the tag named by the default's own value element
    const ZephChar* localName;    // in the requested language
    const ZephChar* description;  // in the requested language
};
