/*
 * Builds the advisor list once, on the first call, and hands each caller that same vector of
 * non-owning pointers.
 */
#include "ModuleAdvisors.h"

#include "plugin/MovfxAdvisor.h"
#if defined(MOVFX_ADVICE_MEDIA)
#include "media/MediaAdvisor.h"
#endif

namespace movfx::advice {

const std::vector<const Advisor*>& moduleAdvisors() {
    static const std::vector<const Advisor*> advisors = {
        &movfxAdvisor(),
#if defined(MOVFX_ADVICE_MEDIA)
        &media::mediaAdvisor(),
#endif
    };
    return advisors;
}

}  // namespace movfx::advice
