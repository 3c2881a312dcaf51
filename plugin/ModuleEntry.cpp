// movfx.so / movfx.dll itself: the exports come from movfx_core, linked whole into the module.
// Loading the module runs only static construction: the font library lock of the text nodes (a
// static lumo::CritSection, created alike on Linux and Windows). Nothing else runs.
//
// No DllMain, and so no DisableThreadLibraryCalls: the module links the C runtime statically,
// whose thread-local storage (thread_local, the C++ runtime's per-thread state) is set up and
// torn down by thread attach and detach callbacks, and the runtime's documentation advises
// against turning them off. It would not even take: the loader ignores the call for a module
// with a thread-local storage directory, which the static runtime always adds (measured under
// Wine 8.0: 100 threads, 100 detach notifications with and without the call).
