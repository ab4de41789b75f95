# The commands a user types: make run, make install, make test (make setup installs every package).
# This file is the one place that names the Debian packages the project needs.

# What building and running the two programs needs; what the tests, benchmarks and
# fuzzers need besides.
RUN_PACKAGES := build-essential cmake pkg-config \
                libsdl2-dev libgif-dev libpng-dev \
                libassimp-dev libmeshoptimizer-dev libopen3d-dev libcli11-dev
TEST_PACKAGES := libgtest-dev libgmock-dev libbenchmark-dev \
                 clang libclang-rt-14-dev \
                 xvfb xauth x11-utils xdotool tmux imagemagick \
                 man-db groff-base desktop-file-utils \
                 assimp-testmodels xterm mlterm kitty
PACKAGES := $(RUN_PACKAGES) $(TEST_PACKAGES)
# The likeness benchmark's stock decimator and its arrays, installed by make bench-likeness alone.
BENCH_PACKAGES := python3-open3d python3-numpy assimp-testmodels
# The DOS build (clang's i386 runtime for the 64-bit helpers) and its emulator, installed by make dos.
DOS_PACKAGES := make clang libclang-rt-14-dev lld nasm dosbox zip unzip
# The web page's toolchain and the browser its test drives. Node and npm come
# with them only where the machine has no npm of its own.
WEB_PACKAGES := emscripten chromium python3
WEB_NODE_PACKAGES := nodejs npm

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS := $(shell nproc 2>/dev/null || echo 2)
BUILD := build
SANITIZE_BUILD := build-sanitize
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_WORKERS ?= 1
PREFIX ?= /usr/local

.PHONY: setup setup-run dos-setup web-setup build build-run dos dos-programs web web-serve run install test \
        test-fast test-sanitize test-web fuzz fuzz-brief bench bench-likeness clean

# Installs those of $(1) that are missing.
define install_missing
	@missing=$$(for package in $(1); do \
	    dpkg-query -W -f='$${Status}\n' $$package 2>/dev/null | grep -q 'install ok installed' || echo $$package; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing the missing packages:" $$missing; \
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $$missing; \
	fi
endef

setup:
	$(call install_missing,$(PACKAGES))

setup-run:
	$(call install_missing,$(RUN_PACKAGES))

dos-setup:
	$(call install_missing,$(DOS_PACKAGES))

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORQUITH_TESTS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

include src/dos/build.mk

# LORQUITH.EXE, the real DOS program, in build-dos/.
dos: dos-setup
	$(MAKE) dos-programs

# The two programs alone, without the tests and benchmarks.
build-run: setup-run
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORQUITH_TESTS=OFF >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target lorquith v10

run: build-run
	cd objects && ../$(BUILD)/lorquith

# make install PREFIX=/usr DESTDIR=/tmp/stage
install: build-run
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

test-fast: dos build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize: setup
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DLORQUITH_SANITIZE=ON >/dev/null
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# libFuzzer harnesses under ASan and UBSan: make fuzz FUZZ_SECONDS=600 FUZZ_WORKERS=8
fuzz: setup
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORQUITH_FUZZ=ON >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_WORKERS)

fuzz-brief:
	$(MAKE) fuzz FUZZ_SECONDS=10 FUZZ_WORKERS=1

test: test-fast test-sanitize fuzz-brief test-web

bench: build
	for program in $(BUILD)/bench/*_bench; do $$program; done

# How close v10 convert comes to real meshes, beside a stock quadric decimation (bench/likeness.py).
bench-likeness: build
	$(call install_missing,$(BENCH_PACKAGES))
	/usr/bin/python3 bench/likeness.py $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(DOS_BUILD) $(WEB_BUILD) $(WEB_DIR)/node_modules

# The web page: the core compiled by emcc, its page and the vendored terminal.
WEB_BUILD := build-web
WEB_DIR := src/web
WEB_PORT ?= 8080
# The sources of lorquith_core (CMakeLists.txt: the core and the emulated PC), and the browser host.
WEB_SOURCES := $(wildcard src/app/*.cpp src/scene/*.cpp src/geometry/*.cpp src/raster/*.cpp src/vga/*.cpp \
                          src/pc/*.cpp) $(wildcard $(WEB_DIR)/*.cpp)
WEB_HEADERS := $(wildcard src/*/*.h)
WEB_PAGE := index.html page.css page.js file_store.js picture.js printable_text.js share_link.js url_settings.js
WEB_XTERM := $(WEB_DIR)/node_modules/@xterm/xterm
WEB_SAMPLES := $(notdir $(wildcard objects/*.v10))
# Release: optimised, no debug information. The run blocks (the prompt, the key
# test, the retrace wait) and sleeps through Asyncify; emscripten_sleep is the
# only import that suspends it, and it is reached through the Host's virtual calls.
WEB_CXXFLAGS := -std=c++20 -O3 -DNDEBUG -Wall -Wextra -ffp-contract=off -fno-fast-math -Isrc
WEB_LDFLAGS := -sASYNCIFY -sASYNCIFY_IMPORTS='["emscripten_sleep"]' \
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
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $$missing; \
	fi

# Only what the lock file names, and no package's install scripts run.
$(WEB_DIR)/node_modules/.package-lock.json: $(WEB_DIR)/package.json $(WEB_DIR)/package-lock.json
	cd $(WEB_DIR) && npm ci --ignore-scripts --no-audit --no-fund

$(WEB_BUILD)/lorquith.js: $(WEB_SOURCES) $(WEB_HEADERS) Makefile
	mkdir -p $(WEB_BUILD)
	$(WEB_ENV) em++ $(WEB_CXXFLAGS) $(WEB_SOURCES) $(WEB_LDFLAGS) -o $@

web: web-setup $(WEB_DIR)/node_modules/.package-lock.json
	$(MAKE) $(WEB_BUILD)/lorquith.js
	mkdir -p $(WEB_BUILD)/vendor $(WEB_BUILD)/objects
	cp $(addprefix $(WEB_DIR)/,$(WEB_PAGE)) $(WEB_BUILD)/
	cp $(WEB_XTERM)/lib/xterm.mjs $(WEB_XTERM)/css/xterm.css $(WEB_BUILD)/vendor/
	cp $(WEB_XTERM)/LICENSE $(WEB_BUILD)/vendor/xterm.LICENSE
	rm -f $(WEB_BUILD)/objects/*
	cp $(addprefix objects/,$(WEB_SAMPLES)) $(WEB_BUILD)/objects/
	printf '%s\n' $(WEB_SAMPLES) | sed 's/.*/"&"/' | paste -sd, - | sed 's/.*/[&]/' > $(WEB_BUILD)/objects/index.json

web-serve: web
	@echo "Serving the page at http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C ends)"
	python3 -m http.server --bind 127.0.0.1 --directory $(WEB_BUILD) $(WEB_PORT)

# The page in headless chromium, checked against the native program's own output.
test-web: web build
	LORQUITH_NATIVE=$(BUILD)/lorquith LORQUITH_PRESENT_DUMP=$(BUILD)/tests/present_dump node --test tests/web/*.test.mjs
