# LORQUITH.EXE: the unchanged core and the DOS host, compiled for a 486 with
# clang, linked by lld into a flat image at 0x20000, and put behind the
# real-mode stub by nasm. Included by the Makefile, which names the packages.

DOS_BUILD := build-dos
DOS_CORE_SOURCES := $(wildcard src/app/*.cpp src/scene/*.cpp src/geometry/*.cpp src/raster/*.cpp src/vga/*.cpp) \
  src/pc/printable_text.cpp
DOS_HOST_SOURCES := $(wildcard src/dos/*.cpp)
DOS_HEADERS := $(wildcard src/*/*.h src/dos/include/*)

DOS_TARGET_FLAGS := --target=i386-unknown-none-elf -march=i486 -mno-sse -mno-mmx
DOS_CXXFLAGS := $(DOS_TARGET_FLAGS) -O2 -std=c++20 -Wall -Wextra \
  -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-stack-protector \
  -fno-asynchronous-unwind-tables -ffp-contract=off -nostdinc++ -nostdlibinc \
  -Isrc/dos/include -Isrc
# __divdi3 and the other 64-bit helpers.
DOS_RUNTIME = $(shell clang --target=i386-unknown-linux-gnu --rtlib=compiler-rt -print-libgcc-file-name)

DOS_LIBRARY_OBJECTS := $(patsubst src/%.cpp,$(DOS_BUILD)/obj/%.o,$(filter-out src/dos/start.cpp src/dos/main.cpp,$(DOS_HOST_SOURCES)))
DOS_OBJECTS := $(patsubst src/%.cpp,$(DOS_BUILD)/obj/%.o,$(DOS_CORE_SOURCES) $(DOS_HOST_SOURCES)) \
  $(DOS_BUILD)/obj/dos/start32.o

$(DOS_BUILD)/obj/%.o: src/%.cpp $(DOS_HEADERS)
	@mkdir -p $(dir $@)
	clang++ $(DOS_CXXFLAGS) -c $< -o $@

$(DOS_BUILD)/obj/dos/start32.o: src/dos/start32.asm
	@mkdir -p $(dir $@)
	nasm -f elf32 $< -o $@

# An image and the stub in front of it make one program.
$(DOS_BUILD)/%.bin: src/dos/image.ld
	ld.lld -T src/dos/image.ld --oformat binary -Map $(DOS_BUILD)/$*.map -o $@ $(filter %.o,$^) $(DOS_RUNTIME)

$(DOS_BUILD)/%.EXE: $(DOS_BUILD)/%.bin src/dos/start16.asm
	nasm -f bin -DIMAGE_FILE='"$<"' src/dos/start16.asm -o $@

$(DOS_BUILD)/LORQUITH.bin: $(DOS_OBJECTS)
$(DOS_BUILD)/LORQUITH.EXE: $(DOS_BUILD)/LORQUITH.bin

.PRECIOUS: $(DOS_BUILD)/%.bin $(DOS_BUILD)/obj/%.o

dos-programs: $(DOS_BUILD)/LORQUITH.EXE

# For the tests (tests/dos): FAULT.EXE, which faults on purpose, and
# fpu_tables, the set-up code's very objects as a static i386 Linux program.
$(DOS_BUILD)/obj/tests/%.o: tests/dos/%.cpp $(DOS_HEADERS)
	@mkdir -p $(dir $@)
	clang++ $(DOS_CXXFLAGS) -c $< -o $@

$(DOS_BUILD)/FAULT.bin: $(DOS_LIBRARY_OBJECTS) $(DOS_BUILD)/obj/dos/start.o $(DOS_BUILD)/obj/dos/start32.o \
  $(DOS_BUILD)/obj/pc/printable_text.o $(DOS_BUILD)/obj/tests/fault_program.o

DOS_FPU_OBJECTS := $(patsubst src/%.cpp,$(DOS_BUILD)/obj/%.o,src/geometry/tables.cpp src/geometry/normals.cpp \
  src/scene/scene.cpp src/scene/object_file.cpp src/pc/printable_text.cpp src/dos/libc_string.cpp src/dos/format.cpp src/dos/libc_format.cpp) \
  $(DOS_BUILD)/obj/tests/fpu_tables.o

$(DOS_BUILD)/fpu_tables: $(DOS_FPU_OBJECTS)
	ld.lld -static -e _start -o $@ $^ $(DOS_RUNTIME)

dos-programs: $(DOS_BUILD)/FAULT.EXE $(DOS_BUILD)/fpu_tables
