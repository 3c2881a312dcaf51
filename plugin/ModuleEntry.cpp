// The module file itself, of movfx (movfx.so / movfx.dll) and of movfx-media alike: its exports
// come from the module's core library, linked whole (movfx_core, movfx_media_core). Loading a
// module runs only static construction (movfx's font library lock, a static lumo::CritSection,
// created alike on Linux and Windows). Nothing else runs.
//
// No DllMain in either module, and so no DisableThreadLibraryCalls: each module links the C
// runtime statically, whose thread-local storage (thread_local, as the re-entry guard's request
// depth, and the C++ runtime's per-thread state) is set up and torn down by thread attach and
// detach callbacks, and the runtime's documentation advises against turning them off. Both
// modules keep per-thread state and the media module starts threads of its own (a clip's frames
// decoded ahead, FFmpeg's decoder threads). The call would not even take: the loader ignores it
// for a module with a thread-local storage directory, which the static runtime always adds
// (measured under Wine 8.0: 100 threads, 100 detach notifications with and without the call).
