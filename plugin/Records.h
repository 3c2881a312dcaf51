// The plain records exchanged with the host's loader. Every record begins with a 32-bit size
// field that must hold the record's documented size: 24, 52, 48, 8, 16, 48, 56. Those values
// are the records' identities on every target; on a 32-bit build every field also lies at its
// documented offset, while on 64-bit pointers are 8 bytes and naturally aligned.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/zeph.h"

extern "C" {

// GUID text: 38 characters with braces and a terminating zero, then one byte of padding.
constexpr size_t kGuidTextBytes = 39;

typedef int (*ZephRecordOperation)(void* record);

struct ZephEntryPointRequest {
    uint32_t size;  // must be 24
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

constexpr uint32_t kEntryPointRequestSize = 24;
constexpr uint32_t kPluginInfoOperationsSize = 24;
constexpr uint32_t kTypeEntryPointsSize = 52;
constexpr uint32_t kPluginIdentitySize = 48;
constexpr uint32_t kInterfaceCountSize = 8;
constexpr uint32_t kInterfaceListSize = 16;
constexpr uint32_t kImplementationCountSize = 48;
constexpr uint32_t kImplementationListSize = 56;

#if defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4
static_assert(offsetof(ZephEntryPointRequest, record) == 44 && sizeof(ZephEntryPointRequest) == 48);
static_assert(sizeof(ZephPluginInfoOperations) == 24);
static_assert(sizeof(ZephPluginIdentity) == 48 && offsetof(ZephPluginIdentity, version) == 44);
static_assert(sizeof(ZephInterfaceCount) == 8);
static_assert(sizeof(ZephInterfaceList) == 16 && offsetof(ZephInterfaceList, buffer) == 12);
static_assert(sizeof(ZephImplementationCount) == 48 &&
              offsetof(ZephImplementationCount, count) == 44);
static_assert(sizeof(ZephImplementationList) == 56 &&
              offsetof(ZephImplementationList, capacity) == 44 &&
              offsetof(ZephImplementationList, written) == 48 &&
              offsetof(ZephImplementationList, buffer) == 52);
static_assert(sizeof(ZephTypeEntryPoints) == 52);
#endif
static_assert(offsetof(ZephEntryPointRequest, guid) == 4 &&
              offsetof(ZephPluginIdentity, guid) == 4);
static_assert(offsetof(ZephImplementationCount, count) == 44);
