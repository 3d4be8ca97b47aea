# Front door for the usual commands; CMake does the real work.
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
JOBS ?= $(shell nproc)
# WERROR=ON makes every compiler warning an error (CI builds that way).
WERROR ?= OFF
# Quiet: no "Entering directory" from the make that CMake runs underneath.
MAKEFLAGS += --no-print-directory
CONFIGURE = cmake -S . -Wno-dev --log-level=WARNING -DWM2CV_WERROR=$(WERROR)

.PHONY: all test test-fast test-asan test-tsan demo demo-programs clean fuzz install

all:
	@$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# What the demo runs, and nothing more (no tests).
demo-programs:
	@$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target wm2cv wm2cv-sample

test: all
	@test -x $(BUILD)/wm2cv_fast_tests || { echo "make test: GoogleTest was not found, so no test was built (Debian: apt-get install libgtest-dev)" >&2; exit 1; }
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The two programs and their manual pages under PREFIX (bin/, share/man/man1/),
# below DESTDIR when that is set, as cmake --install puts them.
PREFIX ?= /usr/local
install: demo-programs
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The inner loop: the in-process tests without a sweep (label fast), with
# only what they need built.
test-fast:
	@$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@test -f $(BUILD)/CTestTestfile.cmake || { echo "make test-fast: GoogleTest was not found, so no test is built (Debian: apt-get install libgtest-dev)" >&2; exit 1; }
	@cmake --build $(BUILD) -j $(JOBS) --target wm2cv_fast_tests
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L fast

# Damaged installations the sanitizer builds run (the slowest seeds left out).
SANITIZED_DAMAGED ?= 100
test-asan:
	@$(CONFIGURE) -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DWM2CV_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@test -x $(ASAN_BUILD)/wm2cv_fast_tests || { echo "make test-asan: GoogleTest was not found, so no test was built" >&2; exit 1; }
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 WM2CV_FAULT_SWEEP_STRIDE=5 \
	  WM2CV_DAMAGED_COUNT=$(SANITIZED_DAMAGED) WM2CV_DAMAGED_HUGE=0 \
	  ctest --output-on-failure -j $(JOBS)

# ThreadSanitizer over the tests that run the conversion with workers: the
# whole runs, each step that shares out its work, and the workers' own.
TSAN_TESTS ?= Workers|ListingRanges|UnitPipeline|NoticesHeld|WholeRun|MessageConversionRun|AreaMessages|UserRecords|FileListings|Rehearsal|Summary|RunLog|Durable|Conversion
test-tsan:
	@$(CONFIGURE) -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWM2CV_TSAN=ON >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS)
	@test -x $(TSAN_BUILD)/wm2cv_fast_tests || { echo "make test-tsan: GoogleTest was not found, so no test was built" >&2; exit 1; }
	@cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  WM2CV_DAMAGED_COUNT=$(SANITIZED_DAMAGED) WM2CV_DAMAGED_HUGE=0 \
	  ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

# More damaged installations than make test holds (seeds 0 to COUNT - 1),
# shared among the shards that ctest runs side by side.
COUNT ?= 3000
.PHONY: test-damaged
test-damaged: all
	@cd $(BUILD) && WM2CV_DAMAGED_COUNT=$(COUNT) ctest --output-on-failure -j $(JOBS) -L damaged

demo: demo-programs
	@tools/demo/demo.sh $(BUILD)

# libFuzzer targets (clang), each run for FUZZ_SECONDS side by side.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz:
	@$(CONFIGURE) -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DWM2CV_FUZZ=ON -DWM2CV_TESTS=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The benchmark: a large sample installation converted against cp -r of it
# (see README). SCALE sets its size (10 000 messages per step, 100 the largest),
# REPEAT the rounds, COLD=1 drops the page cache before every timed run.
SCALE ?= 30
REPEAT ?= 5
COLD ?= 0
.PHONY: bench
bench: all
	COLD=$(COLD) tools/bench/bench.sh $(BUILD) $(SCALE) $(REPEAT)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD)
