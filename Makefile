# The commands a user types: make run, make install, make test (make setup installs every package).
# This file is the one place that names the Debian packages the project needs.

# What building and running the two programs needs; what the tests, benchmarks and
# fuzzers need besides.
RUN_PACKAGES := build-essential cmake pkg-config \
                libsdl2-dev libgif-dev libpng-dev \
                libassimp-dev libmeshoptimizer-dev libcli11-dev
TEST_PACKAGES := libgtest-dev libgmock-dev libbenchmark-dev \
                 clang libclang-rt-14-dev \
                 xvfb xauth x11-utils xdotool tmux imagemagick \
                 man-db groff-base desktop-file-utils \
                 assimp-testmodels
PACKAGES := $(RUN_PACKAGES) $(TEST_PACKAGES)
# The DOS build (clang's i386 runtime for the 64-bit helpers) and its emulator, installed by make dos.
DOS_PACKAGES := make clang libclang-rt-14-dev lld nasm dosbox

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS := $(shell nproc 2>/dev/null || echo 2)
BUILD := build
SANITIZE_BUILD := build-sanitize
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_WORKERS ?= 1
PREFIX ?= /usr/local

.PHONY: setup setup-run dos-setup build build-run dos dos-programs run install test test-fast test-sanitize fuzz \
        fuzz-brief bench clean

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

test: test-fast test-sanitize fuzz-brief

bench: build
	for program in $(BUILD)/bench/*_bench; do $$program; done

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(DOS_BUILD)
