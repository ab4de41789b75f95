# The three commands a user types: make setup, make run, make test.
# This file is the one place that names the Debian packages the project needs.

PACKAGES := build-essential cmake pkg-config \
            libgtest-dev libgmock-dev libbenchmark-dev \
            libsdl2-dev libgif-dev libpng-dev \
            libassimp-dev libmeshoptimizer-dev libcli11-dev \
            clang libclang-rt-14-dev \
            xvfb xauth x11-utils xdotool tmux imagemagick \
            xterm mlterm kitty

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS := $(shell nproc 2>/dev/null || echo 2)
BUILD := build
SANITIZE_BUILD := build-sanitize
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_WORKERS ?= 1

.PHONY: setup build run test test-fast test-sanitize fuzz fuzz-brief bench clean

setup:
	@missing=$$(for package in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$package 2>/dev/null | grep -q 'install ok installed' || echo $$package; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing the missing packages:" $$missing; \
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $$missing; \
	fi

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd objects && ../$(BUILD)/lorquith

test-fast: build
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
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
