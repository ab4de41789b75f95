# The core's folders and the flags every build of it shares, written once: the
# Makefile (and src/dos/build.mk through it) includes this file, CMakeLists.txt
# reads it. One "NAME := words" a line.

# The program itself; the CMake and web builds add src/pc, the DOS build
# implements pc.h in src/dos instead.
CORE_FOLDERS := src/app src/scene src/geometry src/raster src/vga
# Set-up runs in IEEE double with every operation rounded: no fused multiply-add, no reassociation.
FLOAT_FLAGS := -ffp-contract=off -fno-fast-math
# Where the compiler targets x86 with SSE2 (the CMake builds): SSE2 rather than x87 extended precision.
X86_FLOAT_FLAGS := -msse2 -mfpmath=sse
WARNING_FLAGS := -Wall -Wextra
