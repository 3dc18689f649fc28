# Thin driver around CMake. `make run` and `make test` first install what the
# build needs from Debian's packages, then configure, build and run.

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

# Everything the build, the tests and the programs need on a Debian 12 machine.
PACKAGES := cmake g++ make pkg-config \
            libgtest-dev libgmock-dev libbenchmark-dev \
            libcli11-dev libpng-dev libgif-dev libsdl2-dev libvterm-dev libchafa-dev \
            clang-14 libclang-rt-14-dev \
            tmux xvfb xauth xdotool \
            dpkg-dev man-db

.PHONY: all build deps configure run intro test bench clean install package

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' "$$p" 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing; \
	  else \
	    echo "Some packages this project needs are missing. Install them with:" >&2; \
	    echo "  sudo apt-get install$$missing" >&2; \
	    exit 1; \
	  fi; \
	fi

configure:
	@test -f $(BUILD_DIR)/CMakeCache.txt || cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: deps build
	./$(BUILD_DIR)/appform/appform

intro: deps build
	./$(BUILD_DIR)/intro/intro

test: deps build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: deps build
	./$(BUILD_DIR)/bench/benchmarks

# The programs, their man pages and the intro's desktop entry under PREFIX
# (DESTDIR, when given, is put before it, for staging).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)" --strip

# The Debian package nux-release_<version>_<arch>.deb in BUILD_DIR (CPack).
package: deps build
	cmake --build $(BUILD_DIR) --target package

clean:
	rm -rf $(BUILD_DIR)
