# 32-bit x86 Linux with the host's GCC and -m32 (Debian's gcc-multilib and the :i386 -dev
# packages; scripts/install-deps i386 installs them).
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux-i386.cmake \
#         -DMOVFX_I386_DEPS=$PWD/build-i386/deps
# MOVFX_I386_DEPS is the prefix of scripts/build-i386-deps: a FreeType built with SSE2, which
# draws glyphs to the byte as the 64-bit and Windows builds do (Debian's i386 one is built for
# the x87 unit). Without it Debian's is used.
set(CMAKE_SYSTEM_PROCESSOR i686)

# Doubles in SSE2 registers, rounded to 64 bits at every operation as on x86-64 and in an SSE2
# Windows build. The x87 unit's default keeps 80-bit intermediates, and whether a product is
# rounded then depends on the optimiser (the resize filter's positions came out one pixel apart
# between -O1 and -O2). This leg checks 32-bit pointers and size_t, not the x87's precision.
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)

# Find the i386 libraries and their CMake and pkg-config files, not the amd64 ones.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)

if(NOT DEFINED MOVFX_I386_DEPS)
  set(MOVFX_I386_DEPS "$ENV{MOVFX_I386_DEPS}")
endif()
if(MOVFX_I386_DEPS)
  list(PREPEND CMAKE_PREFIX_PATH ${MOVFX_I386_DEPS})
endif()
