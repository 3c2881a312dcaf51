/*
 * Gathers the output, sound and part-tag functions into one RenderAdditions, which main hands to
 * renderGraph.
 */
#include "tools/zeph-render/cli/Wiring.h"

#include "tools/zeph-render/farm/Farm.h"
#include "tools/zeph-render/outputs/Outputs.h"
#include "tools/zeph-render/sound/Sound.h"

namespace zephrender {

RenderAdditions renderAdditions() {
    RenderAdditions additions;
    additions.chooseTarget = chooseOutputTarget;
    // Called here for its result, while the other four are stored uncalled.
    additions.probeAudio = soundFileProbe();
    additions.openSound = openRenderSound;
    additions.closeSound = closeRenderSound;
    additions.partTag = partTagOf;
    return additions;
}

}  // namespace zephrender
