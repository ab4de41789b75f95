# The commands a user types: make run, make install, make test (make setup installs every package).
# This file is the one place that names the Debian packages the project needs.

# What building and running the two programs needs; what the tests, benchmarks and
# fuzzers need besides.
RUN_PACKAGES := build-essential cmake pkg-config \
                libsdl2-dev libgif-dev libpng-dev \
                libassimp-dev libmeshoptimizer-dev libopen3d-dev libcli11-dev
TEST_PACKAGES := libgtest-dev libgmock-dev libbenchmark-dev \
                 clang libclang-rt-14-dev \
                 xvfb xauth x11-utils xdotool tmux screen imagemagick \
                 man-db groff-base desktop-file-utils \
                 assimp-testmodels xterm mlterm kitty
PACKAGES := $(RUN_PACKAGES) $(TEST_PACKAGES)
# The likeness benchmark's stock decimator and its arrays, installed by make bench-likeness alone.
BENCH_PACKAGES := python3-open3d python3-numpy assimp-testmodels
# The DOS build (clang's i386 runtime for the 64-bit helpers) and its emulator, installed by make dos.
DOS_PACKAGES := make clang libclang-rt-14-dev lld nasm dosbox zip unzip
# The web page's toolchain and the browser its test drives. Node and npm come
# with them only where the machine has no npm of its own.
WEB_PACKAGES := emscripten chromium python3 brotli
WEB_NODE_PACKAGES := nodejs npm

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
# apt-get waits this many seconds for another apt (unattended upgrades on a fresh machine) to let go of its lock.
APT := $(SUDO) apt-get -o DPkg::Lock::Timeout=600
JOBS := $(shell nproc 2>/dev/null || echo 2)
# One folder for each configuration, never configured otherwise: the tests'
# build (which fails on a compiler warning), the two programs alone (make run,
# make install), the sanitizers' and the fuzzers'.
BUILD := build
RUN_BUILD := build-run
SANITIZE_BUILD := build-sanitize
FUZZ_BUILD := build-fuzz
# The DOS and web builds fail on a compiler warning too; make dos WERROR= builds with a compiler that warns.
WERROR := -Werror
PORTABLE_BUILD := build-portable
FUZZ_SECONDS ?= 60
FUZZ_WORKERS ?= 1
PREFIX ?= /usr/local

.PHONY: help setup setup-run dos-setup web-setup build build-run dos dos-programs web web-serve bench-web profile-web bench-likeness run install test \
        check-includes test-fast test-dos test-sanitize test-portable test-web fuzz fuzz-brief bench clean

help:
	@echo "make run            build the viewer and run it on the samples in objects/"
	@echo "make install        install lorquith and v10 (PREFIX=/usr/local, DESTDIR=)"
	@echo "make build-run      build the two programs alone, in $(RUN_BUILD)/"
	@echo "make dos            build LORQUITH.EXE for DOS, in build-dos/"
	@echo "make web            build the web page, in build-web/; make web-serve serves it"
	@echo "make test           every test: the include rules, the plain build, DOS, sanitizers, fuzzers, web"
	@echo "make test-fast      the plain build's tests, DOS's left out (make test-dos runs those)"
	@echo "make test-sanitize  the tests under AddressSanitizer and UndefinedBehaviorSanitizer"
	@echo "make test-portable  the core tests and golden frames with the portable forms alone, in $(PORTABLE_BUILD)/"
	@echo "make test-web       the page in headless chromium against the native program"
	@echo "make check-includes the include rules of DESIGN.md"
	@echo "make fuzz           the fuzzers (FUZZ_SECONDS=60 FUZZ_WORKERS=1); make fuzz-brief: 10 s each"
	@echo "make bench          the benchmarks; bench-web: the page unpaced against native; bench-likeness: v10 convert beside a decimator"
	@echo "make profile-web    where an unpaced page frame goes, by function (chromium's profiler), in $(WEB_PROFILE_BUILD)/"
	@echo "make build          the tests' build, in $(BUILD)/"
	@echo "make setup          install every package the tests need (setup-run: what the programs need)"
	@echo "make clean          remove the build folders"

# Installs those of $(1) that are missing.
define install_missing
	@missing=$$(for package in $(1); do \
	    dpkg-query -W -f='$${Status}\n' $$package 2>/dev/null | grep -q 'install ok installed' || echo $$package; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing the missing packages:" $$missing; \
	  $(APT) update -q && \
	  DEBIAN_FRONTEND=noninteractive $(APT) install -y -q --no-install-recommends $$missing; \
	fi
endef

setup:
	$(call install_missing,$(PACKAGES))

setup-run:
	$(call install_missing,$(RUN_PACKAGES))

dos-setup:
	$(call install_missing,$(DOS_PACKAGES))

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORQUITH_TESTS=ON -DLORQUITH_WERROR=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The core's folders and the flags the CMake, web and DOS builds share.
include src/core.mk
include src/dos/build.mk

# LORQUITH.EXE, the real DOS program, in build-dos/.
dos: dos-setup
	$(MAKE) dos-programs

# The two programs alone, without the tests and benchmarks.
build-run: setup-run
	cmake -S . -B $(RUN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORQUITH_TESTS=OFF >/dev/null
	cmake --build $(RUN_BUILD) -j $(JOBS) --target lorquith v10

run: build-run
	cd objects && ../$(RUN_BUILD)/lorquith

# make install PREFIX=/usr DESTDIR=/tmp/stage
install: build-run
	DESTDIR="$(DESTDIR)" cmake --install $(RUN_BUILD) --prefix "$(PREFIX)"

check-includes:
	tools/check-includes

# Every test of the plain build but the DOS ones, which need make dos.
test-fast: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --label-exclude dos

test-dos: dos build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --label-regex dos

# LeakSanitizer passes over the leaks named in tests/support/leaks.supp: system libraries' own, at SDL's start.
test-sanitize: setup
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DLORQUITH_SANITIZE=ON -DLORQUITH_WERROR=ON >/dev/null
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/support/leaks.supp:print_suppressions=0 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# The core's tests and the golden frames with the quick paths in their portable form alone (no SSE2, no AVX2).
test-portable: setup
	cmake -S . -B $(PORTABLE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORQUITH_PORTABLE_ONLY=ON >/dev/null
	cmake --build $(PORTABLE_BUILD) -j $(JOBS)
	ctest --test-dir $(PORTABLE_BUILD) --output-on-failure -j $(JOBS) -L core
	ctest --test-dir $(PORTABLE_BUILD) --output-on-failure -R '^GoldenRun\.'

# libFuzzer harnesses under ASan and UBSan: make fuzz FUZZ_SECONDS=600 FUZZ_WORKERS=8
fuzz: setup
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORQUITH_FUZZ=ON \
	  -DLORQUITH_WERROR=ON >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_WORKERS)

fuzz-brief:
	$(MAKE) fuzz FUZZ_SECONDS=10 FUZZ_WORKERS=1

test: check-includes test-fast test-dos test-sanitize test-portable fuzz-brief test-web

bench: build
	for program in $(BUILD)/bench/*_bench; do $$program; done

# How close v10 convert comes to real meshes, beside a stock quadric decimation (bench/likeness.py).
bench-likeness: build
	$(call install_missing,$(BENCH_PACKAGES))
	/usr/bin/python3 bench/likeness.py $(BUILD)

clean:
	rm -rf $(BUILD) $(RUN_BUILD) $(SANITIZE_BUILD) $(PORTABLE_BUILD) $(FUZZ_BUILD) $(DOS_BUILD) $(WEB_BUILD) $(WEB_PROFILE_BUILD) $(WEB_DIR)/node_modules

# The web page: the core compiled by emcc, its page and the vendored terminal.
WEB_BUILD := build-web
WEB_PROFILE_BUILD := build-web-profile
WEB_DIR := src/web
WEB_PORT ?= 8080
# The sources of lorquith_core (the core and the emulated PC), and the browser host.
WEB_SOURCES := $(wildcard $(addsuffix /*.cpp,$(CORE_FOLDERS) src/pc $(WEB_DIR)))
WEB_HEADERS := $(wildcard src/*/*.h)
WEB_PAGE := index.html page.css page.js favicon.svg console_lines.js file_store.js picture.js picture_layout.js \
            printable_text.js share_address.js share_link.js url_settings.js
WEB_XTERM := $(WEB_DIR)/node_modules/@xterm/xterm
WEB_SAMPLES := $(notdir $(wildcard objects/*.v10))
# Release: optimised, no debug information. The run blocks (the prompt, the key
# test, the retrace wait) and sleeps through Asyncify; emscripten_sleep and the
# browser host's page_take_turn are the imports that suspend it, reached through the
# Host's virtual calls. Only the functions that can be on the stack then are
# instrumented (WEB_ASYNCIFY_ONLY); the drawing is left as the compiler made it.
# -msimd128 -msse2: the quick paths' SSE2 form through WebAssembly's 128-bit vectors.
# -mbulk-memory: memset and memcpy as single instructions; -flto: the whole program
# optimised as one (about 6 % more frames unpaced); no exceptions are thrown.
WEB_CXXFLAGS := -std=c++20 -O3 -DNDEBUG -msimd128 -msse2 -mbulk-memory -flto -fno-exceptions \
                $(WARNING_FLAGS) $(WERROR) $(FLOAT_FLAGS) -Isrc
# What can be on the stack when the run suspends: the program's main (the dialogue,
# the frame loop, the fades and their retrace wait inlined into it), the port read and
# the mode set that reach the clock, the clocks' waits, the browser host, the line read;
# and the port write, the palette write, the machine's presents and its runs of the
# clock (the rest of the machine is inlined into these), since a DAC write can present
# a picture, and an unpaced present gives the browser a turn. A name missing from the
# built program draws a warning from emcc.
WEB_ASYNCIFY_ONLY := "main","__wrap_getchar","BrowserHost::*","port_read(unsigned short)",\
                     "bios_set_video_mode(int)","(anonymous namespace)::WallClock::pass_until(long long)",\
                     "(anonymous namespace)::WallClock::status_read_done(bool, long long, long long)",\
                     "(anonymous namespace)::VirtualClock::status_read_done(bool, long long, long long)",\
                     "port_write(unsigned short, unsigned char)","set_palette(unsigned char const*)",\
                     "(anonymous namespace)::present_*","(anonymous namespace)::run_*"
WEB_LDFLAGS := -sASYNCIFY -sASYNCIFY_IMPORTS='["emscripten_sleep","page_take_turn"]' \
               -sASYNCIFY_ONLY='[$(WEB_ASYNCIFY_ONLY)]' \
               -sMODULARIZE -sEXPORT_ES6 -sEXPORT_NAME=createLorquith -sENVIRONMENT=web -sEXIT_RUNTIME \
               -sEXPORTED_RUNTIME_METHODS='["FS"]' -Wl,--wrap=getchar
# emcc's JavaScript optimizer finds its modules there when node is not Debian's.
WEB_ENV := NODE_PATH=/usr/share/nodejs

web-setup:
	@missing=$$(for package in $(WEB_PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$package 2>/dev/null | grep -q 'install ok installed' || echo $$package; \
	  done; command -v npm >/dev/null || echo $(WEB_NODE_PACKAGES)); \
	if [ -n "$$(echo $$missing)" ]; then \
	  echo "Installing the missing packages:" $$missing; \
	  $(APT) update -q && \
	  DEBIAN_FRONTEND=noninteractive $(APT) install -y -q --no-install-recommends $$missing; \
	fi

# Only what the lock file names, and no package's install scripts run.
$(WEB_DIR)/node_modules/.package-lock.json: $(WEB_DIR)/package.json $(WEB_DIR)/package-lock.json
	cd $(WEB_DIR) && npm ci --ignore-scripts --no-audit --no-fund

$(WEB_BUILD)/lorquith.js: $(WEB_SOURCES) $(WEB_HEADERS) Makefile src/core.mk
	mkdir -p $(WEB_BUILD)
	$(WEB_ENV) em++ $(WEB_CXXFLAGS) $(WEB_SOURCES) $(WEB_LDFLAGS) -o $@

# The samples in one file; each file precompressed beside it (.gz, .br) for a server
# that sends them with their Content-Encoding (make web-serve: src/web/serve.py).
web: web-setup $(WEB_DIR)/node_modules/.package-lock.json
	$(MAKE) $(WEB_BUILD)/lorquith.js
	mkdir -p $(WEB_BUILD)/vendor $(WEB_BUILD)/objects
	cp $(addprefix $(WEB_DIR)/,$(WEB_PAGE)) $(WEB_BUILD)/
	cp $(WEB_XTERM)/lib/xterm.mjs $(WEB_XTERM)/css/xterm.css $(WEB_BUILD)/vendor/
	cp $(WEB_XTERM)/LICENSE $(WEB_BUILD)/vendor/xterm.LICENSE
	rm -rf $(WEB_BUILD)/objects
	python3 $(WEB_DIR)/bundle_samples.py $(WEB_BUILD)/samples.json $(addprefix objects/,$(WEB_SAMPLES))
	rm -f $(WEB_BUILD)/*.gz $(WEB_BUILD)/*.br $(WEB_BUILD)/vendor/*.gz $(WEB_BUILD)/vendor/*.br
	for file in $(WEB_BUILD)/*.html $(WEB_BUILD)/*.css $(WEB_BUILD)/*.js $(WEB_BUILD)/*.svg $(WEB_BUILD)/*.json \
	            $(WEB_BUILD)/*.wasm $(WEB_BUILD)/vendor/*.mjs $(WEB_BUILD)/vendor/*.css; do \
	  gzip -9 -n -k -f "$$file" && brotli -q 11 -k -f "$$file" || exit 1; \
	done

web-serve: web
	python3 $(WEB_DIR)/serve.py $(WEB_BUILD) $(WEB_PORT)

# Unpaced frames a second, the page in chromium against the native program in a window.
bench-web: web build
	node bench/web_unpaced.mjs $(BUILD)/lorquith

# The unpaced page's profile by function: a copy of the page whose wasm keeps its
# functions' names.
profile-web: web
	rm -rf $(WEB_PROFILE_BUILD)
	cp -r $(WEB_BUILD) $(WEB_PROFILE_BUILD)
	rm -f $(WEB_PROFILE_BUILD)/*.gz $(WEB_PROFILE_BUILD)/*.br
	$(WEB_ENV) em++ $(WEB_CXXFLAGS) $(WEB_SOURCES) $(WEB_LDFLAGS) --profiling-funcs -o $(WEB_PROFILE_BUILD)/lorquith.js
	node bench/web_profile.mjs $(WEB_PROFILE_BUILD)

# The page in headless chromium, checked against the native program's own output.
test-web: web build
	LORQUITH_NATIVE=$(BUILD)/lorquith LORQUITH_PRESENT_DUMP=$(BUILD)/tests/present_dump node --test tests/web/*.test.mjs
