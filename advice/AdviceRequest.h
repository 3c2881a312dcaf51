// How a host gets a loaded module's Advisor (HostAdvice.h): through the module's own
// YPI_GetEntryPoints, asked for an interface of ours by its GUID, with an AdvisorRecord as the
// request's record. The module writes its advisor into the record and answers 0; a module that
// does not know the GUID (the framework's own modules, the tests' plug-in) answers 1 as it does
// for any interface it lacks, and its types get no advice. The node types and the three exports
// stay as they are.
//
// The ABI: the advisor is a C++ object with virtual functions, and its questions and answers are
// standard library types (strings, vectors, std::function, shared_ptr). That holds only between
// a host and a module built by one toolchain from one text of these headers, so the record
// carries the interface's version and the C++ ABI the host was built with, and a module refuses a
// record that differs in either (answering 1, the record untouched): a host built against
// another version of the interface gets no advice rather than calls into a layout it does not
// share. Raise kAdvisorInterfaceVersion with every change to HostAdvice.h's classes, to
// FontWarnings' FallbackFontMemo or to advice/ValueUse.h. Nothing the module answers may
// throw into the host: a module hands out its advisor wrapped in a GuardedAdvisor.
#pragma once

#include <cstdint>

#include "advice/HostAdvice.h"
#include "host/ZephPluginRecords.h"

namespace movfx::advice {

// The interface a module answers with its advisor.
inline constexpr char kAdvisorInterface[] = "{F9D56F3B-A6CA-4E62-B825-46EE17B86D55}";
static_assert(sizeof kAdvisorInterface == kGuidTextBytes);

inline constexpr uint32_t kAdvisorInterfaceVersion = 1;

// The C++ ABI of this build: the compiler's ABI version and the standard library's string ABI.
#if defined(__GXX_ABI_VERSION) && defined(_GLIBCXX_USE_CXX11_ABI)
inline constexpr uint32_t kAdvisorCxxAbi = __GXX_ABI_VERSION * 2u + _GLIBCXX_USE_CXX11_ABI;
#else
inline constexpr uint32_t kAdvisorCxxAbi = 0;
#endif

struct AdvisorRecord {
    uint32_t size;     // sizeof(AdvisorRecord), as the host lays it out
    uint32_t version;  // kAdvisorInterfaceVersion of the host
    uint32_t cxxAbi;   // kAdvisorCxxAbi of the host
    // Written by the module: its advisor, which lives as long as the module stays loaded.
    const Advisor* advisor;
};

// The module's side. True when `request` asks for the advisor (a well-formed request with
// kAdvisorInterface); YPI_GetEntryPoints then answers it with answerAdvisorRequest.
bool isAdvisorRequest(const ZephEntryPointRequest* request);
// 0 with `advisor` written into the record when the record is one of this build's; 1 otherwise.
int answerAdvisorRequest(ZephEntryPointRequest* request, const Advisor& advisor);

// The host's side: the advisor of the module whose YPI_GetEntryPoints this is, or null when it
// gives none.
const Advisor* askAdvisor(int (*getEntryPoints)(ZephEntryPointRequest*));

}  // namespace movfx::advice
