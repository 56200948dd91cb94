BUILD ?= build
JOBS ?= $(shell nproc)
# Seconds each fuzz target runs in `make fuzz` (all targets run at once).
FUZZ_SECONDS ?= 60
# When set, each target makes this many runs from a fixed seed instead.
FUZZ_RUNS ?=
# WERROR=1 (as CI builds) makes every warning an error.
WERROR ?=
WARNINGS = -DWARDROUND_WERROR=$(if $(WERROR),ON,OFF)
SANITIZERS = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer

# Where `make install` puts the programs, the cases, the docs and the man
# pages (the GNU directories under PREFIX; CMAKE_ARGS can set any of them,
# e.g. -DCMAKE_INSTALL_BINDIR=games); DESTDIR stages the installation.
PREFIX ?= /usr/local
PROGRAMS = wardround wardround-check wardround-report wardround-serve
DESTDIR ?=
CMAKE_ARGS ?=

.PHONY: all run test test-sanitize test-valgrind fuzz bench format format-check clean install package

# Each build first installs the Debian packages it needs that are missing
# (tools/packages/build-*.txt); building needs nothing the tests alone use.
all:
	@tools/ensure-packages.sh build
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) $(WARNINGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Plays the bundled cases in build/play (CASES=cases-2: the second set, in
# build/play-cases-2); the copy is made once, so the installation answers
# kept there persist between runs.
CASES ?= cases
PLAY = $(BUILD)/play$(if $(filter cases,$(CASES)),,-$(notdir $(CASES)))
run: all
	@if [ ! -d $(PLAY) ]; then cp -r $(CASES) $(PLAY); fi
	@cd $(PLAY) && ../wardround

# Serves the bundled cases to browsers (wardround-serve prints the address to
# open), with each learner's directory under build/serve-data.
.PHONY: serve
serve: all
	@$(BUILD)/wardround-serve --cases cases --cases cases-2 --data $(BUILD)/serve-data --open-class $(SERVE_ARGS)

# The test packages (tools/packages/test-*.txt) come first, so that
# nothing is configured before what the tests need is there.
test:
	@tools/ensure-packages.sh test
	@$(MAKE) --no-print-directory all
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole test suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer; any report fails the test that caused it.
# -O1 with line tables only: the sanitizers' own advice, and a quicker build.
# GCC's maybe-uninitialized check gives false reports inside std::regex
# when the sanitizers instrument it, so this build leaves it out.
test-sanitize:
	@tools/ensure-packages.sh test
	@cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=None $(WARNINGS) -DWARDROUND_HARDENING=OFF \
	  -DCMAKE_CXX_FLAGS="-O1 -g1 $(SANITIZERS) -Wno-maybe-uninitialized" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZERS)" >/dev/null
	@cmake --build build-sanitize -j $(JOBS)
	@cd build-sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# Whole scripted plays (every reference path of the bundled cases, and the
# plays of tests/app) under valgrind memcheck: no error, no leak.
test-valgrind: all
	@tools/ensure-packages.sh test
	@for tests in wardround_cases_tests:CasePaths.* wardround_app_tests:Play.*; do \
	  valgrind --quiet --error-exitcode=1 --leak-check=full --show-leak-kinds=all \
	    --errors-for-leak-kinds=definite,indirect,possible --suppressions=tests/valgrind.supp \
	    $(BUILD)/$${tests%%:*} --gtest_filter="$${tests#*:}" || exit 1; \
	done

# Every fuzz target for FUZZ_SECONDS, built with clang into build-fuzz/.
fuzz:
	@tools/ensure-packages.sh test
	@cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WARNINGS) >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@fuzz/run_fuzzers.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_RUNS)

# Benchmarks of the pieces, whole-process timings beside SWI-Prolog, bytes
# sent to the terminal, CPU while waiting and start-up: one table. Needs
# libbenchmark-dev and tmux; installs swi-prolog-nox and libncurses-dev when missing.
bench:
	@mkdir -p build-bench
	@bench/install_peer.sh >build-bench/install_peer.log 2>&1 || \
	  echo "bench: the peers could not all be installed (see build-bench/install_peer.log)"
	@cmake -S bench -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WARNINGS) >/dev/null
	@cmake --build build-bench -j $(JOBS) >build-bench/build.log 2>&1 || \
	  { cat build-bench/build.log; exit 1; }
	@bench/run.sh build-bench

# Every C++ file laid out as .clang-format says; CI checks it.
format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check:
	@tools/ensure-packages.sh build
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# The installation is built apart, in build-install/, for its PREFIX: the
# programs name the installed case set, which build/ (for playing from the
# checkout) must not claim.
install:
	@tools/ensure-packages.sh build
	@cmake -S . -B build-install -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	  $(CMAKE_ARGS) $(WARNINGS) >/dev/null
	@cmake --build build-install -j $(JOBS) --target $(PROGRAMS)
	@DESTDIR=$(DESTDIR) cmake --install build-install

# The Debian package (CPack) of an installation under /usr, built apart in
# build-package/: build-package/wardround_<version>_<arch>.deb.
package:
	@tools/ensure-packages.sh build
	@cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
	  $(CMAKE_ARGS) $(WARNINGS) >/dev/null
	@cmake --build build-package -j $(JOBS) --target $(PROGRAMS)
	@cd build-package && cpack -G DEB >cpack.log 2>&1 || { cat cpack.log; exit 1; }
	@ls build-package/*.deb

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz build-bench build-package build-install

# A class of 100 learners on wardround-serve beside shellinabox and wetty (part of
# make bench; LEARNERS=N for another class size).
LEARNERS ?= 100
.PHONY: bench-serve
bench: bench-serve
bench-serve: all
	@bench/serve/run.sh $(BUILD) $(LEARNERS)

# A whole school on one server: wardround-serve alone with 100, 300, 1,000
# and 3,000 learners (part of make bench; SIZES="..." for others).
SIZES ?= 100 300 1000 3000
.PHONY: bench-scale
bench: bench-scale
bench-scale: all
	@bench/serve/scale.sh $(BUILD) $(SIZES)
