// The plain records a host's loader and a plug-in exchange through the plug-in's three exports,
// the two interface GUIDs a host asks for, and the exports as a host declares them.
//
// Every record begins with a 32-bit size field that must hold one fixed value: the entry-point
// request 24, the plugin-info operations 24, the type entry-point table 52, the plugin identity
// 48, the interface count 8, the interface list 16, the implementation count 48 and the
// implementation list 56. Those values identify the records on every target. With 32-bit
// pointers every field lies at a fixed byte offset (asserted below); with 64-bit pointers the
// pointers are 8 bytes and naturally aligned, so the pointer-holding records grow while their
// size fields keep the same values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZephTypes.h"

class VideoObject;

extern "C" {

// GUID text: 38 characters with braces and a terminating zero, then one byte of padding.
constexpr size_t kGuidTextBytes = 39;

typedef int (*ZephRecordOperation)(void* record);

struct ZephEntryPointRequest {
    uint32_t size;  // must be 24, although the record is 48 bytes long on 32-bit
    char guid[kGuidTextBytes];
    char padding;
    void* record;  // a type entry-point table or a plugin-info operations record
};

struct ZephPluginInfoOperations {
    uint32_t size;  // must be 24
    ZephRecordOperation getPluginInfo;
    ZephRecordOperation getInterfaceCount;
    ZephRecordOperation getInterfaceList;
    ZephRecordOperation getImplementationCount;
    ZephRecordOperation getImplementationList;
};

struct ZephPluginIdentity {
    uint32_t size;  // must be 48
    char guid[kGuidTextBytes];
    char padding;
    int32_t version;
};

struct ZephInterfaceCount {
    uint32_t size;  // must be 8
    uint32_t count;
};

struct ZephInterfaceList {
    uint32_t size;  // must be 16
    uint32_t capacity;
    uint32_t written;
    char* buffer;  // packed GUID texts of 39 bytes each
};

struct ZephImplementationCount {
    uint32_t size;  // must be 48
    char guid[kGuidTextBytes];
    char padding;
    uint32_t count;
};

struct ZephImplementationList {
    uint32_t size;  // must be 56
    char guid[kGuidTextBytes];
    char padding;
    uint32_t capacity;
    uint32_t written;
    char* buffer;  // packed GUID texts of 39 bytes each
};

struct ZephTypeEntryPoints {
    uint32_t size;  // must be 52
    unsigned int (*getName)(ZephChar** name);
    unsigned int (*releaseName)(ZephChar* name);
    unsigned int (*getNickname)(ZephChar** nickname, const ZephChar* lang);
    unsigned int (*releaseNickname)(ZephChar* nickname);
    unsigned int (*getDescription)(ZephChar** description, const ZephChar* lang);
    unsigned int (*releaseDescription)(ZephChar* description);
    unsigned int (*getClassificationList)(ZephChar*** list, unsigned int* count);
    unsigned int (*releaseClassificationList)(ZephChar** list, unsigned int count);
    unsigned int (*getParameterDescriptionList)(_ZEPHParameterDescription** list,
                                                unsigned int* count, const ZephChar* lang);
    unsigned int (*releaseParameterDescriptionList)(_ZEPHParameterDescription* list,
                                                    unsigned int count);
    int (*create)(VideoObject** node, const ZephChar* name);
    int (*destroy)(VideoObject* node);
};

// The exports, as a host declares them.
int YPI_Initialize();
int YPI_GetEntryPoints(ZephEntryPointRequest* request);
int YPI_Shutdown();

}  // extern "C"

// The values the size fields must hold.
constexpr uint32_t kEntryPointRequestSize = 24;
constexpr uint32_t kPluginInfoOperationsSize = 24;
constexpr uint32_t kTypeEntryPointsSize = 52;
constexpr uint32_t kPluginIdentitySize = 48;
constexpr uint32_t kInterfaceCountSize = 8;
constexpr uint32_t kInterfaceListSize = 16;
constexpr uint32_t kImplementationCountSize = 48;
constexpr uint32_t kImplementationListSize = 56;

// The interface that answers who a plug-in is, and the interface its node types implement.
inline constexpr char kZephPluginInfoInterface[] = "{9A1B266B-8395-4305-8E6C-3867F959F112}";
inline constexpr char kZephVideoObjectInterface[] = "{149FC711-6D54-4f30-9069-AAD3E10285B9}";
static_assert(sizeof kZephPluginInfoInterface == kGuidTextBytes &&
              sizeof kZephVideoObjectInterface == kGuidTextBytes);

// On every target: a GUID field follows the size field and fills 40 bytes with its padding.
static_assert(offsetof(ZephEntryPointRequest, guid) == 4 &&
              offsetof(ZephEntryPointRequest, padding) == 43);
static_assert(offsetof(ZephPluginIdentity, guid) == 4 &&
              offsetof(ZephPluginIdentity, version) == 44 && sizeof(ZephPluginIdentity) == 48);
static_assert(offsetof(ZephInterfaceCount, count) == 4 && sizeof(ZephInterfaceCount) == 8);
static_assert(offsetof(ZephImplementationCount, guid) == 4 &&
              offsetof(ZephImplementationCount, count) == 44 &&
              sizeof(ZephImplementationCount) == 48);

// With 32-bit pointers, every field at its byte offset. UINTPTR_MAX is the test every compiler
// understands (MSVC and clang-cl define no __SIZEOF_POINTER__).
#if UINTPTR_MAX == 0xFFFFFFFF
static_assert(offsetof(ZephEntryPointRequest, record) == 44 && sizeof(ZephEntryPointRequest) == 48);
static_assert(offsetof(ZephPluginInfoOperations, getPluginInfo) == 4 &&
              offsetof(ZephPluginInfoOperations, getInterfaceCount) == 8 &&
              offsetof(ZephPluginInfoOperations, getInterfaceList) == 12 &&
              offsetof(ZephPluginInfoOperations, getImplementationCount) == 16 &&
              offsetof(ZephPluginInfoOperations, getImplementationList) == 20 &&
              sizeof(ZephPluginInfoOperations) == 24);
static_assert(offsetof(ZephTypeEntryPoints, getName) == 4 &&
              offsetof(ZephTypeEntryPoints, releaseName) == 8 &&
              offsetof(ZephTypeEntryPoints, getNickname) == 12 &&
              offsetof(ZephTypeEntryPoints, releaseNickname) == 16 &&
              offsetof(ZephTypeEntryPoints, getDescription) == 20 &&
              offsetof(ZephTypeEntryPoints, releaseDescription) == 24 &&
              offsetof(ZephTypeEntryPoints, getClassificationList) == 28 &&
              offsetof(ZephTypeEntryPoints, releaseClassificationList) == 32 &&
              offsetof(ZephTypeEntryPoints, getParameterDescriptionList) == 36 &&
              offsetof(ZephTypeEntryPoints, releaseParameterDescriptionList) == 40 &&
              offsetof(ZephTypeEntryPoints, create) == 44 &&
              offsetof(ZephTypeEntryPoints, destroy) == 48 && sizeof(ZephTypeEntryPoints) == 52);
static_assert(offsetof(ZephInterfaceList, capacity) == 4 &&
              offsetof(ZephInterfaceList, written) == 8 &&
              offsetof(ZephInterfaceList, buffer) == 12 && sizeof(ZephInterfaceList) == 16);
static_assert(offsetof(ZephImplementationList, guid) == 4 &&
              offsetof(ZephImplementationList, capacity) == 44 &&
              offsetof(ZephImplementationList, written) == 48 &&
              offsetof(ZephImplementationList, buffer) == 52 &&
              sizeof(ZephImplementationList) == 56);

// The host's parameter records (host/ZephTypes.h) hold 8-byte members (the double and the
// uint64_t of the value, the element count), whose alignment inside a struct differs between
// the two 32-bit platforms' C ABIs. A plug-in reads these records as its own compiler lays them
// out, so a plug-in and a host built for the same platform agree; the figures say what each
// platform's host gives.
#if defined(_WIN32)
// 32-bit Windows aligns 8-byte members to 8: the value of a list element starts at 8, and the
// parameter record ends with 4 bytes of padding after the enumeration index.
static_assert(offsetof(_ZEPHParameter, type) == 4 && offsetof(_ZEPHParameter, value) == 8 &&
              offsetof(_ZEPHParameter, count) == 16 && offsetof(_ZEPHParameter, enumIndex) == 24 &&
              sizeof(_ZEPHParameter) == 32);
static_assert(offsetof(_ZEPHListElement, value) == 8 && sizeof(_ZEPHListElement) == 16);
#else
// The i386 System V ABI (32-bit Linux) aligns 8-byte members to 4 inside a struct: the value of a
// list element starts at 4, and the parameter record has no padding.
static_assert(offsetof(_ZEPHParameter, type) == 4 && offsetof(_ZEPHParameter, value) == 8 &&
              offsetof(_ZEPHParameter, count) == 16 && offsetof(_ZEPHParameter, enumIndex) == 24 &&
              sizeof(_ZEPHParameter) == 28);
static_assert(offsetof(_ZEPHListElement, value) == 4 && sizeof(_ZEPHListElement) == 12);
#endif
#endif
