# LORQUITH.EXE: the unchanged core and the DOS host, compiled for a 386 with
# clang, linked by lld into a flat image at 0x20000, and put behind the
# real-mode stub by nasm. Included by the Makefile, which names the packages.

DOS_BUILD := build-dos
DOS_CORE_SOURCES := $(wildcard $(addsuffix /*.cpp,$(CORE_FOLDERS))) src/pc/printable_text.cpp \
  src/pc/settings_table.cpp
DOS_HOST_SOURCES := $(wildcard src/dos/*.cpp)
DOS_HEADERS := $(wildcard src/*/*.h src/dos/include/*) src/core.mk

# An 80386 without a maths coprocessor: doubles on the integer unit (dos/soft_float.h).
DOS_TARGET_FLAGS := --target=i386-unknown-none-elf -march=i386 -mno-80387 -mno-sse -mno-mmx
DOS_CXXFLAGS := $(DOS_TARGET_FLAGS) -O2 -fomit-frame-pointer -std=c++20 $(WARNING_FLAGS) $(WERROR) \
  -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-stack-protector \
  -fno-asynchronous-unwind-tables $(FLOAT_FLAGS) -nostdinc++ -nostdlibinc \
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
# set_up_tables, the set-up code's very objects as a static i386 Linux program.
$(DOS_BUILD)/obj/tests/%.o: tests/dos/%.cpp $(DOS_HEADERS) $(wildcard tests/dos/*.h)
	@mkdir -p $(dir $@)
	clang++ $(DOS_CXXFLAGS) -c $< -o $@

# The settings the DOS host reads, and how a message shows them, are the PC's: real_pc.o needs them.
DOS_SETTINGS_OBJECTS := $(DOS_BUILD)/obj/pc/settings_table.o $(DOS_BUILD)/obj/pc/printable_text.o

$(DOS_BUILD)/FAULT.bin: $(DOS_LIBRARY_OBJECTS) $(DOS_SETTINGS_OBJECTS) $(DOS_BUILD)/obj/dos/start.o \
  $(DOS_BUILD)/obj/dos/start32.o $(DOS_BUILD)/obj/tests/fault_program.o

DOS_SET_UP_OBJECTS := $(patsubst src/%.cpp,$(DOS_BUILD)/obj/%.o,src/geometry/tables.cpp src/geometry/normals.cpp \
  src/dos/soft_float.cpp src/dos/soft_float_calls.cpp src/dos/soft_math.cpp \
  src/scene/scene.cpp src/scene/object_file.cpp src/scene/file_kind.cpp src/pc/printable_text.cpp src/dos/libc_string.cpp src/dos/format.cpp src/dos/libc_format.cpp) \
  $(DOS_BUILD)/obj/tests/set_up_tables.o

$(DOS_BUILD)/set_up_tables: $(DOS_SET_UP_OBJECTS)
	ld.lld -static -e _start -o $@ $^ $(DOS_RUNTIME)

dos-programs: $(DOS_BUILD)/FAULT.EXE $(DOS_BUILD)/set_up_tables

# Resident programs for the tests: GDTTSR.COM loads a descriptor table of its own in every
# DOS call; CTRLCTSR.COM adds MS-DOS's Ctrl+C check to the console calls and types.
$(DOS_BUILD)/GDTTSR.COM: tests/dos/gdt_tsr.asm
	@mkdir -p $(dir $@)
	nasm -f bin $< -o $@

$(DOS_BUILD)/CTRLCTSR.COM: tests/dos/ctrl_c_tsr.asm
	@mkdir -p $(dir $@)
	nasm -f bin $< -o $@

# TICKS.COM prints the BIOS clock's tick count.
$(DOS_BUILD)/TICKS.COM: tests/dos/ticks.asm
	@mkdir -p $(dir $@)
	nasm -f bin $< -o $@

dos-programs: $(DOS_BUILD)/GDTTSR.COM $(DOS_BUILD)/CTRLCTSR.COM $(DOS_BUILD)/TICKS.COM

# A folder ready to copy to a DOS disk, and the same as a .zip: the program, the samples
# and README.TXT with DOS's CR LF line ends.
DOS_FOLDER := $(DOS_BUILD)/lorquith
DOS_SAMPLES := $(wildcard objects/*.v10)

$(DOS_BUILD)/lorquith.zip: $(DOS_BUILD)/LORQUITH.EXE src/dos/README.TXT $(DOS_SAMPLES)
	rm -rf $(DOS_FOLDER) $@
	mkdir -p $(DOS_FOLDER)
	cp $(DOS_BUILD)/LORQUITH.EXE $(DOS_FOLDER)/
	for sample in $(DOS_SAMPLES); do \
	  cp $$sample $(DOS_FOLDER)/$$(basename $$sample | tr a-z A-Z); \
	done
	sed 's/$$/\r/' src/dos/README.TXT > $(DOS_FOLDER)/README.TXT
	cd $(DOS_BUILD) && zip -q -X -r lorquith.zip lorquith

dos-programs: $(DOS_BUILD)/lorquith.zip

# The same image as an ELF file, for the test that reads its instructions.
$(DOS_BUILD)/LORQUITH.elf: $(DOS_OBJECTS) src/dos/image.ld
	ld.lld -T src/dos/image.ld -o $@ $(filter %.o,$^) $(DOS_RUNTIME)

dos-programs: $(DOS_BUILD)/LORQUITH.elf

# For the tests: dos_settings, the settings reader's very objects as a static i386 Linux program.
$(DOS_BUILD)/dos_settings: $(DOS_SETTINGS_OBJECTS) $(DOS_BUILD)/obj/tests/dos_settings.o
	ld.lld -static -e _start -o $@ $^ $(DOS_RUNTIME)

dos-programs: $(DOS_BUILD)/dos_settings

# For bench/: i386_frames, the set-up and frame code's very objects as a static i386 Linux
# program, for counting a frame's instructions on this processor (valgrind).
$(DOS_BUILD)/obj/bench/%.o: bench/%.cpp $(DOS_HEADERS) $(wildcard tests/dos/*.h)
	@mkdir -p $(dir $@)
	clang++ $(DOS_CXXFLAGS) -c $< -o $@

DOS_FRAME_OBJECTS := $(patsubst src/%.cpp,$(DOS_BUILD)/obj/%.o,$(DOS_CORE_SOURCES) \
  src/dos/soft_float.cpp src/dos/soft_float_calls.cpp src/dos/soft_math.cpp src/dos/libc_string.cpp \
  src/dos/format.cpp src/dos/libc_format.cpp) $(DOS_BUILD)/obj/bench/i386_frames.o

$(DOS_BUILD)/i386_frames: $(DOS_FRAME_OBJECTS)
	ld.lld -static -e _start -o $@ $^ $(DOS_RUNTIME)

dos-programs: $(DOS_BUILD)/i386_frames

# For the tests: i386_quotients, the projection's division as the DOS build has it.
$(DOS_BUILD)/i386_quotients: $(DOS_BUILD)/obj/geometry/corner.o $(DOS_BUILD)/obj/tests/i386_quotients.o
	ld.lld -static -e _start -o $@ $^ $(DOS_RUNTIME)

dos-programs: $(DOS_BUILD)/i386_quotients
