// A module loaded by path for the test's lifetime (dlopen or LoadLibraryW), with its functions
// looked up by name.
#pragma once

#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace movfx::test {

class LoadedModule {
public:
    explicit LoadedModule(const std::string& path) {
#if defined(_WIN32)
        const std::wstring wide(path.begin(), path.end());  // the test paths are ASCII
        handle_ = LoadLibraryW(wide.c_str());
        if (handle_ == nullptr) {
            error_ = "LoadLibraryW failed with error " + std::to_string(GetLastError());
        }
#else
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            error_ = dlerror();
        }
#endif
    }
    ~LoadedModule() {
        if (handle_ != nullptr) {
#if defined(_WIN32)
            FreeLibrary(handle_);
#else
            dlclose(handle_);
#endif
        }
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool loaded() const {
        return handle_ != nullptr;
    }
    const std::string& error() const {
        return error_;
    }

    // The exported function of that name, or null.
    template <typename Function>
    Function function(const char* name) const {
        if (handle_ == nullptr) {
            return nullptr;
        }
#if defined(_WIN32)
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(handle_, name)));
#else
        return reinterpret_cast<Function>(dlsym(handle_, name));
#endif
    }

#if defined(_WIN32)
    HMODULE handle() const {
        return handle_;
    }
#endif

private:
#if defined(_WIN32)
    HMODULE handle_ = nullptr;
#else
    void* handle_ = nullptr;
#endif
    std::string error_;
};

}  // namespace movfx::test
