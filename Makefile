# The two commands of the README: `make run` and `make test`. Both install
# what is missing (scripts/install-deps), configure and build first.

BUILD     ?= build
ASANBUILD ?= build-asan
FUZZBUILD ?= build-fuzz
# Seconds each fuzz target runs in `make fuzz`.
FUZZ_TIME ?= 300
JOBS      ?= $(shell nproc)
CMAKEFLAGS ?=
# `make install` installs below PREFIX (and below DESTDIR, when given, as a
# staging root); the programs learn PREFIX when they are built.
PREFIX    ?= /usr/local

.PHONY: all deps configure build run test test-asan fuzz mutants bench install package clean

all: build

deps:
	@scripts/install-deps

# Release without debug information and with shared libraries: a build with
# full debug information linked statically into every test program took
# 20 GB of disk.
$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKEFLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-main $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

$(ASANBUILD)/build.ninja:
	cmake -S . -B $(ASANBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCV_SANITIZE=ON $(CMAKEFLAGS)

test-asan: deps $(ASANBUILD)/build.ninja
	cmake --build $(ASANBUILD) -j $(JOBS)
	cd $(ASANBUILD) && ASAN_OPTIONS=detect_leaks=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 900

# Coverage-guided fuzzing of the readers of outside data (libFuzzer, clang):
# each target runs FUZZ_TIME seconds. Not part of `make test`.
$(FUZZBUILD)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZBUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCV_FUZZ=ON $(CMAKEFLAGS)

fuzz: deps $(FUZZBUILD)/build.ninja
	cmake --build $(FUZZBUILD) -j $(JOBS)
	scripts/run-fuzz $(FUZZBUILD) $(FUZZ_TIME)

# The mutation check of the data guards (tests/mutants/): each slip applied
# alone, rebuilt in build-mutants/ and tested. Not part of `make test`.
# MUTATE_ARGS=--full runs the whole suite for each mutant.
MUTATE_ARGS ?=
mutants: deps
	scripts/mutate $(MUTATE_ARGS)

bench: build
	@bench/run $(BUILD)

# The installed layout: links in PREFIX/bin, the programs in
# PREFIX/libexec/corvane, their libraries in PREFIX/lib/corvane, desktop
# entries, icons, MIME types, metainfo and man pages below PREFIX/share.
install: configure
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD)

# The Debian package $(BUILD)/corvane_<version>_amd64.deb (prefix /usr);
# scripts/check-deb unpacks it into a throw-away root and checks it.
package: configure
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=/usr
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASANBUILD) $(FUZZBUILD)
