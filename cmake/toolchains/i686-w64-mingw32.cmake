# Cross build for 32-bit Windows with Debian's MinGW-w64 (posix thread model, so std::thread and
# std::mutex work). The libraries it links (FreeType, libxml2, libpng, GoogleTest) are static
# builds in MOVFX_WIN32_DEPS, made by scripts/build-win32-deps. Tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

if(NOT DEFINED MOVFX_WIN32_DEPS)
  set(MOVFX_WIN32_DEPS "$ENV{MOVFX_WIN32_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET} ${MOVFX_WIN32_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The target's pkg-config, reading only the dependency prefix: the host's would hand out the
# Linux flags.
set(PKG_CONFIG_EXECUTABLE ${MINGW_TRIPLET}-pkg-config CACHE FILEPATH "pkg-config for the target")
if(MOVFX_WIN32_DEPS)
  set(ENV{PKG_CONFIG_PATH} "${MOVFX_WIN32_DEPS}/lib/pkgconfig")
endif()

# Windows-GNU resets CMAKE_FIND_LIBRARY_SUFFIXES to prefer import libraries; this keeps zlib static.
set(ZLIB_USE_STATIC_LIBS ON)

# Doubles in SSE2 registers, as on x86-64: x87's 80-bit intermediates round some pixel positions
# differently (the resize filter's exact multiples), and every Windows PC of today has SSE2.
# msvcrt's malloc aligns blocks to 8 bytes, while GCC's new assumes 16 here
# (__STDCPP_DEFAULT_NEW_ALIGNMENT__): with -faligned-new=8 a type aligned to more (an SSE vector,
# as VOLayer's sums) goes through the aligned new, and its aligned loads never fault.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -faligned-new=8")

# Everything static: the products import only system DLLs (and movfx.dll also zephm.dll).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
