# Top level: installs what is missing, builds the host tools in build/ and
# runs the firmware on the emulated board. Build chatter goes to standard
# error so that `make run` shows only the board's console on standard output.

MAKEFLAGS += --no-print-directory
BUILD     ?= build
JOBS      ?= $(shell n=$$(nproc 2>/dev/null || echo 2); [ $$n -gt 8 ] && n=8; echo $$n)
CMAKE_ARGS ?=
APP       ?= examples/hello-world

.PHONY: all deps configure sim test soak sweep fuzz lockstep-long run bench bench-update timeline-picture timeline-picture-update equivalence powercut compile-commands docs format-check help clean

all: sim

deps:
	@./tools/deps.sh

$(BUILD)/build.ninja: CMakeLists.txt | deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS) >&2

configure: $(BUILD)/build.ninja

sim: configure
	@cmake --build $(BUILD) --target nrf52sim tarn-term -j $(JOBS) >&2

# The tests run make as a user would: nothing leaks in from this make (a
# jobserver they cannot reach, its nesting level), but the tree's own
# applications build with warnings as errors (WERROR=1). The run's times go to
# BUILD/make-test.times for make bench: from the start of this make
# (configure included) to the end of the build and of the tests.
ifneq ($(filter test,$(MAKECMDGOALS)),)
  TEST_START := $(shell date +%s.%N)
  TEST_NEW_BUILD := $(if $(wildcard $(BUILD)/build.ninja),no,yes)
endif
test: configure
	@cmake --build $(BUILD) -j $(JOBS) >&2
	@built=$$(date +%s.%N); cd $(BUILD) && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL WERROR=1 ctest --output-on-failure -j $(JOBS); \
	status=$$?; printf 'start %s built %s end %s jobs %s new_build %s status %s\n' $(TEST_START) $$built \
	  $$(date +%s.%N) $(JOBS) $(TEST_NEW_BUILD) $$status >make-test.times; exit $$status

# The messaging model's random test for SOAK_SECONDS from a fresh seed;
# a failure names the seed that replays it (TARN_MODEL_SEED=<seed>
# TARN_MODEL_EPISODES=1 build/tests/host/tarn_host_tests).
SOAK_SECONDS ?= 600
SOAK_SEED ?= $(shell date +%s)
soak: configure
	@cmake --build $(BUILD) --target tarn_host_tests -j $(JOBS) >&2
	@TARN_MODEL_SECONDS=$(SOAK_SECONDS) TARN_MODEL_SEED=$(SOAK_SEED) \
		$(BUILD)/tests/host/tarn_host_tests --gtest_filter='MessagingModel*'

# Every window of the interleaving sweep (make test runs those of windows.py's IN_MAKE_TEST).
sweep: configure
	@cmake --build $(BUILD) --target nrf52sweep -j $(JOBS) >&2
	@python3 tests/sweep/windows.py --build-apps --sweep $(BUILD)/tests/sweep/nrf52sweep all

# The key-value store cut at every flash operation of its workload, and
# again during the recovery that follows, on the host (the store over a
# stand-in flash) and on the emulated board (nrf52powercut, tests/powercut);
# make test samples both.
powercut: configure
	@cmake --build $(BUILD) --target kvstore_test nrf52powercut -j $(JOBS) >&2
	@$(MAKE) -C tests/powercut/workload >&2
	@TARN_POWERCUT_STRIDE=1 $(BUILD)/tests/host/kvstore_test --gtest_filter='KvstoreSweep*'
	@$(BUILD)/tests/powercut/nrf52powercut --jobs $(JOBS) tests/powercut/workload/bin/nrf52dk/powercut-workload.elf

# The libFuzzer targets (sim/fuzz), built with clang in FUZZ_BUILD, each
# for FUZZ_SECONDS from its committed seeds; what they find stays in
# FUZZ_BUILD/fuzz. A failure leaves its input there (sim/fuzz/run.py).
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 300
fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
		-DCMAKE_CXX_COMPILER=clang++ -DTARN_FUZZ=ON >&2
	@cmake --build $(FUZZ_BUILD) --target fuzz_targets -j $(JOBS) >&2
	@python3 sim/fuzz/run.py --build $(FUZZ_BUILD) --seconds $(FUZZ_SECONDS)

# Random instruction streams against QEMU beyond the corpus: fresh seeds,
# longer streams, at least 10^7 instructions compared; divergences are
# reported with their class and seed (sim/tests/lockstep/long_run.py).
LOCKSTEP_INSTRUCTIONS ?= 10000000
lockstep-long: sim
	@cmake --build $(BUILD) --target lockstep_compare >&2
	@python3 sim/tests/lockstep/long_run.py --sim $(BUILD)/sim/nrf52sim --workdir $(BUILD)/lockstep-long \
		--comparer $(BUILD)/sim/tests/lockstep/lockstep_compare \
		--instructions $(LOCKSTEP_INSTRUCTIONS) --jobs $(JOBS)

# The application's own run brings the configured simulator up to date.
run: configure
	@$(MAKE) -C $(APP) run BUILD=$(abspath $(BUILD))

# Results go to BUILD/bench/results.json; bench-update also rewrites the
# committed baseline, bench/results.json, that each run is compared with.
bench bench-update: sim
	@cmake --build $(BUILD) -j $(JOBS) >&2
	@python3 bench/run.py --build $(BUILD) $(if $(BOARD),--board $(BOARD)) $(if $(filter bench-update,$@),--update-baseline)

# The README's picture: the timeline of examples/pipeline as a line typed
# on its console goes through the UART interrupt, the worker and the client,
# drawn in BUILD/timeline.png; timeline-picture-update replaces the
# committed doc/timeline.png with it.
PICTURE_PYTHON ?= $(firstword $(wildcard /usr/bin/python3) python3)
timeline-picture-update: timeline-picture
	@cp $(BUILD)/timeline.png doc/timeline.png
timeline-picture: sim
	@$(MAKE) -C examples/pipeline >&2
	@$(BUILD)/sim/nrf52sim --timeline $(BUILD)/pipeline-timeline.json --input-script tests/board/pipeline.script \
		examples/pipeline/bin/nrf52dk/pipeline.elf </dev/null >/dev/null
	@$(PICTURE_PYTHON) tools/timeline_picture.py $(BUILD)/pipeline-timeline.json $(BUILD)/timeline.png \
		--from 50560 --to 51120 --title "examples/pipeline: the line 'hello' typed on the console (nrf52sim --timeline)"

# The block executor against --stepping on every lockstep program and on-target
# application (their exceptions, counts and output), and on the benchmark
# workload; the full traces on the corpus.
equivalence: configure
	@cmake --build $(BUILD) -j $(JOBS) >&2
	@$(MAKE) -C bench/workload >&2
	@python3 sim/tests/equivalence/compare_executors.py --sim $(BUILD)/sim/nrf52sim \
	  $(BUILD)/sim/tests/lockstep/*.elf -- --machine mps2-an386 --timeout 10s
	@python3 sim/tests/equivalence/compare_executors.py --sim $(BUILD)/sim/nrf52sim --kinds exc \
	  tests/target/*/bin/nrf52dk/*.elf -- --timeout 5s
	@python3 sim/tests/equivalence/compare_executors.py --sim $(BUILD)/sim/nrf52sim --kinds exc \
	  bench/workload/bin/workload.elf -- --machine mps2-an386

# One compile_commands.json at the top for clangd and clang-tidy: the host
# build's entries, then the firmware's as every application builds it.
FIRMWARE_APPS = $(patsubst %/Makefile,%,$(shell grep -l 'makefiles/app.mk' examples/*/Makefile tests/target/*/Makefile \
                  bench/apps/*/Makefile tests/c_api/Makefile))
compile-commands: configure
	@python3 tools/compile_commands.py -o compile_commands.json --host $(BUILD)/compile_commands.json $(FIRMWARE_APPS)

# The API reference from the public headers (doc/Doxyfile), in BUILD/docs/html.
docs: deps
	@mkdir -p $(BUILD)/docs
	@TARN_DOCS_OUT=$(abspath $(BUILD))/docs doxygen doc/Doxyfile
	@echo "$(BUILD)/docs/html/index.html" >&2

# The whole tree's layout (.clang-format, sim/.clang-format): fails naming
# every line clang-format would change. The one commit that laid the tree out
# is in .git-blame-ignore-revs.
format-check: deps
	@./tools/format_check.sh

clean:
	rm -rf $(BUILD)

define HELP
Targets (make <target>; each application directory has its own: make -C examples/hello-world help):
  deps              install the missing Debian packages (tools/debian-packages.txt)
  sim               build the simulator, $(BUILD)/sim/nrf52sim (the default)
  run               build APP and boot it on the emulated board
  test              build everything and run every test (CTest; ctest -L <group> in $(BUILD) runs one group)
  bench             the benchmark figures (bench/run.py), written to BUILD/bench/results.json
  bench-update      the same, and the committed baseline bench/results.json rewritten, on BOARD if given
  soak              the messaging model's random test for SOAK_SECONDS
  sweep             every window of the interrupt-interleaving sweep
  powercut          the key-value store's power-cut sweep at every cut point
  fuzz              the libFuzzer targets for FUZZ_SECONDS each, built with clang in FUZZ_BUILD
  lockstep-long     fresh random instruction streams against QEMU (LOCKSTEP_INSTRUCTIONS)
  equivalence       block execution against --stepping on the corpus and the applications
  timeline-picture  draw the README's timeline picture in BUILD/timeline.png
  timeline-picture-update  the same, copied over the committed doc/timeline.png
  compile-commands  compile_commands.json at the top, host and firmware, for clangd and clang-tidy
  docs              the API reference from the public headers, BUILD/docs/html (Doxygen)
  format-check      the whole tree laid out as its .clang-format files say (clang-format -i FILE mends a file)
  configure         configure the host build in BUILD
  clean             remove BUILD
  help              this list

Variables:
  BUILD=<dir>       the host build directory (default build)
  JOBS=<n>          parallel jobs (default: the processors, at most 8)
  APP=<dir>         the application of make run (default examples/hello-world)
  CMAKE_ARGS=<args> extra arguments for CMake's configure step
  SIM_ARGS, WERROR, GDB, PORT, PROGRAMMER_ARGS, FLASH_DRYRUN, BOARD, TARNBASE: see make -C <application> help
endef
help:
	@$(info $(HELP))true
