// movfx.so / movfx.dll itself: the exports come from movfx_core, linked whole into the module.
// Loading the module runs only static construction (the font library lock of the text nodes) and,
// on Windows, DllMain; nothing else.

#if defined(_WIN32)
#include <windows.h>

// The loader calls DllMain on attach right after the C++ runtime has run the module's static
// construction, which creates the font library lock (a static lumo::CritSection of the text
// nodes, so that Linux and Windows create it alike). What is left here is to turn off the
// per-thread notifications: the plug-in starts no thread and keeps no per-thread state.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(module);
    }
    return TRUE;
}
#endif
