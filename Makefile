# Thin driver around CMake. `make run` and `make test` first install what the
# build needs from Debian's packages, then configure, build and run.

# Quiet: no "Entering directory" line from each make below this one (CMake's
# build runs several levels of them).
MAKEFLAGS += --no-print-directory

BUILD_DIR ?= build
# The version the project declares (CMakeLists.txt), in the release's file names.
VERSION := $(shell sed -n 's/^project.nux_release VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The sanitizer build (ASan, UBSan, LSan, clang-14) of every test, and in
# the same tree the libFuzzer targets; FUZZ_SECONDS per target for `make
# fuzz`, and FUZZ_SMOKE_SECONDS per target for the short runs of `make test`.
ASAN_BUILD_DIR ?= build-asan
# The programs alone (`make minimal`): no tests, benchmarks or optional backends.
MIN_BUILD_DIR ?= build-min
# The web site (`make web`): both programs compiled by emscripten, in
# $(WEB_BUILD_DIR)/site; `make web-serve` serves it on WEB_PORT of 127.0.0.1.
WEB_BUILD_DIR ?= build-web
WEB_PORT ?= 8000
# Debian's em++ finds its JavaScript helpers (acorn) only through NODE_PATH.
WEB_ENV := NODE_PATH=/usr/share/nodejs
# The Windows x64 build (`make windows`): the libraries it brings and both
# programs, cross-built with mingw-w64 in $(WINDOWS_BUILD_DIR); programs for
# Windows run here under wine.
WINDOWS_BUILD_DIR ?= build-windows
# What the Windows build makes once per user and shares between checkouts,
# as installed packages are: the libraries built from Debian's sources
# (windows-x64/KEY/prefix, linked as $(WINDOWS_BUILD_DIR)/prefix) and the
# wine prefix each build tree copies (wine/KEY/prefix). KEY changes with what
# decides their bytes, so nothing stale is used; `make clean` leaves them.
# Drop them with `rm -rf "$(NUX_CACHE_DIR)"` (the next `make windows` and
# `make windows-test` make them again).
NUX_CACHE_DIR ?= $(or $(XDG_CACHE_HOME),$(HOME)/.cache)/nux
# wine for the tests: a prefix of the build's own, quiet, no display, and
# without the .NET and HTML runtimes it would offer to download.
WINDOWS_ENV := env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX=$(CURDIR)/$(WINDOWS_BUILD_DIR)/wine \
               WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 zip unzip dpkg-dev \
                    libcli11-dev googletest xvfb xauth
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 15
# Whole stacks on every allocation, so that the leak suppressions (by library)
# match inside libraries built without frame pointers.
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0:detect_stack_use_after_return=1 \
                 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
                 LSAN_OPTIONS=suppressions=$(CURDIR)/cmake/lsan.supp
PREFIX ?= /usr/local
# The Debian package's tree (`make package`): the programs, hardened, and
# the package's tests.
PACKAGE_BUILD_DIR ?= build-package
PACKAGE_TARGETS := appform intro man_pages package_changelog
# ctest runs JOBS computing tests at a time and, beside them, the tests that
# run a program on the real clock and mostly wait for it (label "waits",
# cmake/NuxTest.cmake): JOBS slots of "cpus" in ctest's resource file for the
# first, and room for all of the second.
WAITING_TESTS ?= 32
# Every test has a timeout of its own (cmake/NuxTest.cmake); one without
# (added by other means) fails after CTEST_TIMEOUT seconds instead of
# holding the run.
CTEST_TIMEOUT ?= 1200
CTEST_JOBS = -j $$(( $(JOBS) + $(WAITING_TESTS) )) --resource-spec-file cpus.json \
             --timeout $(CTEST_TIMEOUT)
resource_spec = printf '{"version":{"major":1,"minor":0},"local":[{"cpus":[{"id":"0","slots":%d}]}]}\n' \
  $(JOBS) >$(1)/cpus.json
# A CMake build from a recipe. Its own make runs the jobs it is given, so it is
# not handed the job server of a `make -j` it runs under (which makes GNU make
# warn that it resets it).
CMAKE_BUILD := MAKEFLAGS=--no-print-directory cmake --build
# Every build configured here makes warnings errors (NUX_WERROR; a plain cmake
# configure, as a packager's, leaves them warnings), and CMake reports only
# what needs attention. A build directory configured without it (by hand, or
# before the option) is configured again.
# They also share one compiler cache (ccache, cmake/NuxCompilerCache.cmake)
# in COMPILER_CACHE, so that a fresh clone, or a tree made afresh, compiles
# only what no tree compiled before; `make COMPILER_CACHE=` compiles all.
COMPILER_CACHE ?= $(NUX_CACHE_DIR)/ccache
CMAKE_FLAGS := -DNUX_WERROR=ON -DNUX_COMPILER_CACHE=$(COMPILER_CACHE) --log-level=NOTICE
configured = grep -qs '^NUX_WERROR:BOOL=ON' $(1)/CMakeCache.txt && \
  grep -qsx 'NUX_COMPILER_CACHE:PATH=$(COMPILER_CACHE)' $(1)/CMakeCache.txt

# The static Linux build (`make static`): both programs linked fully static,
# without a window or videos, and their tarball
# $(STATIC_BUILD_DIR)/nux-<version>-linux-x86_64.tar.gz; `make static-test`
# runs it in an empty root and in Debian 11's (made once into
# $(NUX_CACHE_DIR) by debootstrap).
# Stripped, they are built at -O2 without debug information, with the
# native build's tools.
STATIC_BUILD_DIR ?= build-static
STATIC_FLAGS = -DNUX_STATIC=ON -DNUX_WITH_SDL=OFF -DNUX_WITH_VIDEO=OFF -DNUX_BUILD_TESTS=OFF \
               -DNUX_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Release \
               "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -DNUX_HOST_TOOLS_DIR=$(CURDIR)/$(BUILD_DIR)/tools

# The arm64 build (`make arm64`): both programs and every test cross-built
# for arm64 Linux against a sysroot of Debian 12's arm64 packages (made once
# into $(NUX_CACHE_DIR) by arm64/sysroot.sh, linked as
# $(ARM64_BUILD_DIR)/sysroot), run here under qemu-user (arm64/emulated.sh).
# In it: nux/ (the programs and tests, hardened, and the .deb), static/ (the
# static tarball).
ARM64_BUILD_DIR ?= build-arm64
ARM64_PACKAGES := g++-aarch64-linux-gnu qemu-user-static debootstrap
ARM64_SYSROOT := $(ARM64_BUILD_DIR)/sysroot
ARM64_ENV := $(CURDIR)/arm64/emulated.sh $(CURDIR)/$(ARM64_SYSROOT)
ARM64_CMAKE_FLAGS = -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/aarch64-linux-gnu.cmake \
                    -DNUX_ARM64_SYSROOT=$(CURDIR)/$(ARM64_SYSROOT) $(CMAKE_FLAGS)
# What the arm64 .deb depends on besides minbase, installed in the arm64
# Debian in which it is tried (release/debian-chroot.sh).
ARM64_CHROOT_PACKAGES := libchafa0,libgif7,libglib2.0-0,libpng16-16,libsdl2-2.0-0,libstdc++6,libx11-6

# The build tools (tools/) that the trees without tools of their own take
# from the native build (cmake/NuxHostTools.cmake).
HOST_TOOLS := crunch font_tool logo_tool page_tables_tool

# Everything the build, the tests and the programs need on a Debian 12 machine.
PACKAGES := cmake g++ make pkg-config ccache \
            libgtest-dev libgmock-dev libbenchmark-dev \
            libcli11-dev libpng-dev libgif-dev libsdl2-dev libvterm-dev libchafa-dev \
            clang-14 libclang-rt-14-dev clang-format \
            tmux xvfb xauth xdotool libxdamage-dev libxext-dev ffmpeg \
            dpkg-dev man-db lintian debootstrap \
            emscripten chromium
# Node.js and npm (for the web tests) count as there when their commands are,
# whichever package brought them.
COMMANDS := node:nodejs npm:npm

.PHONY: all build deps configure run intro test test-plain test-sanitized check-run fuzz-smoke-run unit waits format-check bench clean check sanitize-configure fuzz fuzz-build \
        fuzz-smoke install package package-configure package-test minimal web web-npm web-serve web-test windows windows-deps \
        windows-test static static-test release release-test arm64 arm64-deps arm64-sysroot \
        arm64-configure arm64-package arm64-static arm64-test host-tools

all: build

# A package whose triggers are pending or running counts as installed: man-db
# is in that state whenever a package with man pages is being installed (as
# the package test does, perhaps from another checkout at the same time).
deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' "$$p" 2>/dev/null | \
	    grep -Eq 'ok (installed|triggers-pending|triggers-awaited|half-configured)' || missing="$$missing $$p"; \
	done; \
	for c in $(COMMANDS); do \
	  command -v "$${c%%:*}" >/dev/null 2>&1 || missing="$$missing $${c#*:}"; \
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
	@$(call configured,$(BUILD_DIR)) || cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: configure
	$(CMAKE_BUILD) $(BUILD_DIR) -j $(JOBS)

# Each program builds only itself and the build tools that make its art, not
# the tests and benchmarks.
run: deps configure
	$(CMAKE_BUILD) $(BUILD_DIR) -j $(JOBS) --target appform
	$(BUILD_DIR)/appform/appform

intro: deps configure
	$(CMAKE_BUILD) $(BUILD_DIR) -j $(JOBS) --target intro
	$(BUILD_DIR)/intro/intro

# Everything: the tests (those on the real clock too), the format check, the
# package's tests, the sanitizer build, the fuzz smoke, the web pages, the
# Windows build under wine, the static build on other systems, the arm64
# build under qemu-user. After the plain build the seven parts run
# TEST_LANES at a time, each taken by the first lane that is free (each
# part's output shown whole once it is done), the longest first so that no
# long part is left to run alone at the end: the arm64 trees, their tests and
# packages; the sanitizer tree (then its tests beside the fuzz smoke); the web
# pages; the Windows build under wine; the plain tests and the format check;
# the package's own tree and tests; the static tree and its tarball in an
# empty root and in Debian 11's. Much of each part is waiting (programs on
# the real clock, Chromium, wine, qemu), so two side by side keep two cores
# busy.
TEST_LANES ?= 2
test: deps build
	$(MAKE) --no-print-directory -j$(TEST_LANES) --output-sync=target \
	  arm64-test test-sanitized web-test windows-test test-plain package-test static-test

test-plain:
	@$(call resource_spec,$(BUILD_DIR))
	cd $(BUILD_DIR) && ctest --output-on-failure $(CTEST_JOBS)
	$(MAKE) --no-print-directory format-check

# The sanitizer tree built once (its fuzz targets too), then its tests and
# the fuzz smoke side by side: the tests mostly wait for programs on the
# real clock, the fuzzers compute.
test-sanitized: sanitize-configure
	$(CMAKE_BUILD) $(ASAN_BUILD_DIR) -j $(JOBS)
	$(CMAKE_BUILD) $(ASAN_BUILD_DIR) -j $(JOBS) --target fuzzers
	$(MAKE) --no-print-directory -j2 --output-sync=target check-run fuzz-smoke-run

# The tests of the plain build for quick loops: all but those that run a
# program through its real time from start to end (label "waits", each as
# long as a run of the form); `make waits` runs those, `make test` both.
unit: deps build
	@$(call resource_spec,$(BUILD_DIR))
	cd $(BUILD_DIR) && ctest --output-on-failure $(CTEST_JOBS) -LE waits

waits: deps build
	@$(call resource_spec,$(BUILD_DIR))
	cd $(BUILD_DIR) && ctest --output-on-failure $(CTEST_JOBS) -L waits

# Every tracked C++ file as clang-format (.clang-format) would leave it.
format-check: deps
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

# The sanitizer tree: everything built by clang-14 with ASan, UBSan and LSan
# (and the coverage libFuzzer steers by), the fuzz targets too; no
# benchmarks (they measure, they test nothing). A tree configured otherwise
# (by g++, or without the fuzz targets) is made afresh.
sanitize-configure: deps
	@{ $(call configured,$(ASAN_BUILD_DIR)) && \
	  grep -qs '^NUX_BUILD_FUZZERS:BOOL=ON' $(ASAN_BUILD_DIR)/CMakeCache.txt; } || { \
	  rm -rf $(ASAN_BUILD_DIR) && CC=clang-14 CXX=clang++-14 cmake -S . -B $(ASAN_BUILD_DIR) \
	    -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DNUX_SANITIZE=ON -DNUX_BUILD_FUZZERS=ON \
	    -DNUX_BUILD_BENCHMARKS=OFF $(CMAKE_FLAGS) >/dev/null; }

# Every test again, built with the sanitizers; any error or leak fails it.
check: sanitize-configure
	$(CMAKE_BUILD) $(ASAN_BUILD_DIR) -j $(JOBS)
	$(MAKE) --no-print-directory check-run

# The sanitizer tree's tests, built already.
check-run:
	@$(call resource_spec,$(ASAN_BUILD_DIR))
	cd $(ASAN_BUILD_DIR) && $(SANITIZER_ENV) ctest --output-on-failure $(CTEST_JOBS)

fuzz-build: sanitize-configure
	$(CMAKE_BUILD) $(ASAN_BUILD_DIR) -j $(JOBS) --target fuzzers

# Each fuzz target on its corpus (fuzz/corpus/) and what it finds anew, the
# targets side by side.
fuzz: fuzz-build
	$(SANITIZER_ENV) fuzz/run.sh $(ASAN_BUILD_DIR) $(FUZZ_SECONDS)

fuzz-smoke: fuzz-build
	$(MAKE) --no-print-directory fuzz-smoke-run

# The fuzz smoke of targets built already.
fuzz-smoke-run:
	$(SANITIZER_ENV) fuzz/run.sh $(ASAN_BUILD_DIR) $(FUZZ_SMOKE_SECONDS)

# The programs with every switch off: the libraries a port has to bring.
minimal:
	cmake -S . -B $(MIN_BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DNUX_BUILD_TESTS=OFF \
	  -DNUX_BUILD_BENCHMARKS=OFF -DNUX_WITH_SDL=OFF -DNUX_WITH_CHAFA=OFF -DNUX_WITH_CAPTURE=OFF \
	  -DNUX_WITH_PNG=OFF $(CMAKE_FLAGS)
	$(CMAKE_BUILD) $(MIN_BUILD_DIR) -j $(JOBS)

# The static site: both programs for the browser, built by emscripten with the
# native build's tools (they turn the art and fonts into arrays) and its two
# programs (they draw the stills the player elements show before they start),
# which are all it takes of the native tree.
web: deps configure
	@command -v emcmake >/dev/null || { echo "emscripten is missing: make deps installs it" >&2; exit 1; }
	$(CMAKE_BUILD) $(BUILD_DIR) -j $(JOBS) --target $(HOST_TOOLS) intro appform
	@$(call configured,$(WEB_BUILD_DIR)) || $(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD_DIR) \
	  -DCMAKE_BUILD_TYPE=Release -DNUX_HOST_TOOLS_DIR=$(CURDIR)/$(BUILD_DIR)/tools $(CMAKE_FLAGS) >/dev/null
	$(WEB_ENV) $(CMAKE_BUILD) $(WEB_BUILD_DIR) -j $(JOBS)
	@echo "The site is in $(WEB_BUILD_DIR)/site/ (open index.html, or: make web-serve)"

# The web tests' packages, as the lockfile pins them.
web-npm: deps
	@test web/node_modules/.package-lock.json -nt web/package-lock.json || (cd web && npm ci --no-audit --no-fund)

web-serve: web
	node web/serve.mjs $(WEB_BUILD_DIR)/site $(WEB_PORT)

# The program modules under node and the pages in Chromium, against the
# native programs.
web-test: web web-npm
	$(CMAKE_BUILD) $(BUILD_DIR) -j $(JOBS) --target intro appform
	cd web && NUX_SITE=$(CURDIR)/$(WEB_BUILD_DIR)/site NUX_INTRO=$(CURDIR)/$(BUILD_DIR)/intro/intro \
	  NUX_APPFORM=$(CURDIR)/$(BUILD_DIR)/appform/appform node --test --test-concurrency=4 test/*.test.mjs

# What the Windows build needs besides the native build's packages.
windows-deps:
	@$(MAKE) --no-print-directory deps PACKAGES="$(WINDOWS_PACKAGES)" COMMANDS=

# Both programs for Windows x64 and their zip,
# $(WINDOWS_BUILD_DIR)/nux-<version>-windows-x64.zip: the libraries from
# Debian's sources (built once into $(NUX_CACHE_DIR)), then the programs,
# with the native build's tools.
windows: deps windows-deps configure
	$(CMAKE_BUILD) $(BUILD_DIR) -j $(JOBS) --target $(HOST_TOOLS)
	windows/build-libraries.sh "$(NUX_CACHE_DIR)" $(WINDOWS_BUILD_DIR) $(JOBS)
	@$(call configured,$(WINDOWS_BUILD_DIR)/nux) || cmake -S . -B $(WINDOWS_BUILD_DIR)/nux \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
	  -DNUX_WINDOWS_PREFIX=$(CURDIR)/$(WINDOWS_BUILD_DIR)/prefix -DCMAKE_BUILD_TYPE=Release \
	  -DNUX_HOST_TOOLS_DIR=$(CURDIR)/$(BUILD_DIR)/tools -DNUX_BUILD_BENCHMARKS=OFF \
	  -DNUX_WITH_CHAFA=OFF $(CMAKE_FLAGS)
	$(CMAKE_BUILD) $(WINDOWS_BUILD_DIR)/nux -j $(JOBS) --target intro appform
	windows/package.sh $(WINDOWS_BUILD_DIR)

# The tests built for Windows (tests/windows/) under wine, then the zip's
# programs against the native ones (windows/test.sh). The wine prefix is a
# copy of one made whole beforehand (windows/wine-prefix.sh), so the tests,
# which start side by side, never race to finish it.
windows-test: build windows
	$(CMAKE_BUILD) $(WINDOWS_BUILD_DIR)/nux -j $(JOBS)
	windows/wine-prefix.sh "$(NUX_CACHE_DIR)" $(WINDOWS_BUILD_DIR)/wine
	cd $(WINDOWS_BUILD_DIR)/nux && $(WINDOWS_ENV) ctest --output-on-failure -j $(JOBS) --timeout 300
	windows/test.sh $(WINDOWS_BUILD_DIR) $(BUILD_DIR)

bench: deps build
	$(BUILD_DIR)/bench/benchmarks

# The programs, their man pages and the intro's desktop entry under PREFIX
# (DESTDIR, when given, is put before it, for staging).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)" --strip

# The Debian package nux-release_<version>_<arch>.deb in PACKAGE_BUILD_DIR
# (CPack), from a tree of its own that builds the programs with the
# distribution's hardening flags (NUX_HARDENING: dpkg-buildflags), so the
# development build stays as it is. Only what the package holds is built
# for it.
package-configure: deps
	@{ $(call configured,$(PACKAGE_BUILD_DIR)) && \
	  grep -qs '^NUX_HARDENING:BOOL=ON' $(PACKAGE_BUILD_DIR)/CMakeCache.txt; } || \
	  cmake -S . -B $(PACKAGE_BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DNUX_HARDENING=ON \
	    -DNUX_BUILD_BENCHMARKS=OFF $(CMAKE_FLAGS)

# Every file in it has one time, the newest changelog entry's, so that the
# same build gives the same bytes whenever it is packed.
package_time = $(shell dpkg-parsechangelog -l docs/package/changelog -STimestamp)
package: package-configure
	$(CMAKE_BUILD) $(PACKAGE_BUILD_DIR) -j $(JOBS) --target $(PACKAGE_TARGETS)
	cd $(PACKAGE_BUILD_DIR) && SOURCE_DATE_EPOCH=$(package_time) cpack -G DEB

# The package's tests in its own tree (tests/install): lintian on the
# package, the man pages as man renders them, and, as root, the package
# installed, run from PATH and removed.
package-test: package-configure
	$(CMAKE_BUILD) $(PACKAGE_BUILD_DIR) -j $(JOBS) --target $(PACKAGE_TARGETS) install_tests
	$(PACKAGE_BUILD_DIR)/tests/install/install_tests

# The build tools of the native build, for the trees that take them.
host-tools: configure
	$(CMAKE_BUILD) $(BUILD_DIR) -j $(JOBS) --target $(HOST_TOOLS)

# Both programs linked static, and their tarball (release/static-tarball.sh).
static: deps host-tools
	@{ $(call configured,$(STATIC_BUILD_DIR)) && \
	  grep -qs '^NUX_STATIC:BOOL=ON' $(STATIC_BUILD_DIR)/CMakeCache.txt; } || \
	  cmake -S . -B $(STATIC_BUILD_DIR) $(STATIC_FLAGS) $(CMAKE_FLAGS)
	$(CMAKE_BUILD) $(STATIC_BUILD_DIR) -j $(JOBS) --target appform intro
	release/static-tarball.sh $(STATIC_BUILD_DIR) x86_64

# The static tarball's programs in an empty root and in Debian 11's, against
# the full build's.
static-test: build static
	release/static-test.sh $(STATIC_BUILD_DIR)/nux-$(VERSION)-linux-x86_64.tar.gz $(BUILD_DIR) \
	  "$$(release/debian-chroot.sh "$(NUX_CACHE_DIR)" bullseye)"

# What the arm64 build needs besides the native build's packages.
arm64-deps:
	@$(MAKE) --no-print-directory deps PACKAGES="$(ARM64_PACKAGES)" COMMANDS=

arm64-sysroot: deps arm64-deps
	arm64/sysroot.sh "$(NUX_CACHE_DIR)" $(ARM64_BUILD_DIR)

# Both programs and every test for arm64, with the distribution's hardening
# flags (its package is made from the same tree) and without the benchmarks;
# the build's own tools (arm64 too) run under qemu-user.
arm64-configure: arm64-sysroot
	@{ $(call configured,$(ARM64_BUILD_DIR)/nux) && \
	  grep -qs '^NUX_HARDENING:BOOL=ON' $(ARM64_BUILD_DIR)/nux/CMakeCache.txt; } || \
	  DEB_HOST_ARCH=arm64 cmake -S . -B $(ARM64_BUILD_DIR)/nux -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	    -DNUX_HARDENING=ON -DNUX_BUILD_BENCHMARKS=OFF $(ARM64_CMAKE_FLAGS)

arm64: arm64-configure
	$(ARM64_ENV) env $(CMAKE_BUILD) $(ARM64_BUILD_DIR)/nux -j $(JOBS)

# The arm64 .deb, $(ARM64_BUILD_DIR)/nux/nux-release_<version>_arm64.deb: its
# Depends read by dpkg-shlibdeps from the sysroot's libraries and its dpkg
# database. Only what the package holds is built for it.
arm64-package: arm64-configure
	$(ARM64_ENV) env $(CMAKE_BUILD) $(ARM64_BUILD_DIR)/nux -j $(JOBS) --target $(PACKAGE_TARGETS)
	sysroot=$$(realpath $(ARM64_SYSROOT)) && cd $(ARM64_BUILD_DIR)/nux && \
	  DEB_HOST_ARCH=arm64 DPKG_ADMINDIR=$$sysroot/var/lib/dpkg SOURCE_DATE_EPOCH=$(package_time) \
	  cpack -G DEB -D "CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS=$$sysroot/usr/lib/aarch64-linux-gnu;$$sysroot/lib/aarch64-linux-gnu"

# The static tarball for arm64, its libraries' copyright files from the sysroot.
arm64-static: arm64-sysroot host-tools
	@{ $(call configured,$(ARM64_BUILD_DIR)/static) && \
	  grep -qs '^NUX_STATIC:BOOL=ON' $(ARM64_BUILD_DIR)/static/CMakeCache.txt; } || \
	  cmake -S . -B $(ARM64_BUILD_DIR)/static $(STATIC_FLAGS) $(ARM64_CMAKE_FLAGS)
	$(CMAKE_BUILD) $(ARM64_BUILD_DIR)/static -j $(JOBS) --target appform intro
	release/static-tarball.sh $(ARM64_BUILD_DIR)/static aarch64 $(ARM64_SYSROOT)

# The arm64 build under qemu-user: every test (the host's package tests
# aside: the arm64 package is tried in an arm64 Debian instead), its
# outputs against the x86-64 build's, the arm64 .deb (lintian, then
# installed, run from PATH and removed in an arm64 Debian 12), and the
# static tarball in an empty root and in Debian 11's.
# The arm64 tree is built whole before its package is made from it: two
# builds of one tree at once (make -j taking both as prerequisites) would
# each rewrite the same libraries while the other links against them.
arm64-test: build arm64 arm64-static
	$(MAKE) --no-print-directory arm64-package
	@$(call resource_spec,$(ARM64_BUILD_DIR)/nux)
	cd $(ARM64_BUILD_DIR)/nux && $(ARM64_ENV) ctest --output-on-failure $(CTEST_JOBS) \
	  -E '^(DebianPackage|Lintian)\.'
	$(ARM64_ENV) arm64/compare.sh $(ARM64_BUILD_DIR)/nux $(BUILD_DIR)
	arm64/package-test.sh $(ARM64_BUILD_DIR)/nux/nux-release_$(VERSION)_arm64.deb \
	  $(ARM64_SYSROOT) $(BUILD_DIR) "$$(release/debian-chroot.sh "$(NUX_CACHE_DIR)" bookworm arm64 $(ARM64_CHROOT_PACKAGES))"
	arm64/emulated.sh / release/static-test.sh \
	  $(ARM64_BUILD_DIR)/static/nux-$(VERSION)-linux-aarch64.tar.gz $(BUILD_DIR) \
	  "$$(release/debian-chroot.sh "$(NUX_CACHE_DIR)" bullseye)"

# Every file of the release in $(DIST_DIR), with the README for those who
# download them and SHA256SUMS: the Debian packages and the static tarballs
# for amd64 and arm64, the Windows zip and the web site as a tarball.
DIST_DIR ?= dist
release: package arm64-package static arm64-static windows web
	release/dist.sh $(DIST_DIR) $(VERSION) \
	  $(PACKAGE_BUILD_DIR)/nux-release_$(VERSION)_amd64.deb \
	  $(ARM64_BUILD_DIR)/nux/nux-release_$(VERSION)_arm64.deb \
	  $(STATIC_BUILD_DIR)/nux-$(VERSION)-linux-x86_64.tar.gz \
	  $(ARM64_BUILD_DIR)/static/nux-$(VERSION)-linux-aarch64.tar.gz \
	  $(WINDOWS_BUILD_DIR)/nux-$(VERSION)-windows-x64.zip $(WEB_BUILD_DIR)/site

# The release made twice, from two clones of HEAD in other folders: the same
# bytes, file for file (release/reproducible-test.sh).
release-test: deps windows-deps arm64-deps
	release/reproducible-test.sh $(JOBS)

# The libraries and the wine prefix in $(NUX_CACHE_DIR) stay (they are the
# machine's, not this tree's): rm -rf that folder to drop them.
clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) $(MIN_BUILD_DIR) $(WEB_BUILD_DIR) \
	  $(WINDOWS_BUILD_DIR) $(PACKAGE_BUILD_DIR) $(STATIC_BUILD_DIR) $(DIST_DIR) $(ARM64_BUILD_DIR)
