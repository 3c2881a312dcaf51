// movfx-media.so / movfx-media.dll itself: the exports come from movfx_media_core, linked whole.
// Loading the module runs only static construction and, on Windows, DllMain.

#if defined(_WIN32)
#include <windows.h>

// The module starts no thread and keeps no per-thread state.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(module);
    }
    return TRUE;
}
#endif
