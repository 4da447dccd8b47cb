# Front door: every target installs the Debian packages it needs, then builds with CMake.
BUILD      ?= build
JOBS       ?= $(shell nproc)
RUN_PKGS   := g++ make cmake pkg-config freeglut3-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri \
              libx11-dev libfreetype-dev libfontconfig-dev fonts-liberation2 libassimp-dev
FUZZ_PKGS  := clang libclang-rt-14-dev llvm-14
TEST_PKGS  := $(RUN_PKGS) xvfb xauth x11-utils x11-apps xdotool libxtst-dev libxres-dev libxcomposite-dev \
              libgtest-dev $(FUZZ_PKGS)
# Only "make head" needs these: the head mesh is rebuilt from the Colin27 MRI that mricron-data ships.
HEAD_PKGS  := python3 python3-nibabel python3-skimage python3-scipy mricron-data
BENCH_PKGS := $(RUN_PKGS) xvfb xauth libxtst-dev libxdamage-dev libbenchmark-dev
INSTALL    := scripts/install-deps.sh
# The sanitizer pass and the fuzzer build with clang, which links the sanitizer runtime into each
# program; scripts/with-sanitizers.sh can then preload Mesa so it stays loaded to the leak check.
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
# make fuzz runs FUZZER for FUZZ_SECONDS (0: until stopped); mesh_sections_fuzzer is the slow one
# that reads every input again padded to a megabyte, as the reader takes big files in two sections.
FUZZ_SECONDS ?= 600
FUZZER     ?= mesh_fuzzer
# The malloc limit makes a count the input cannot justify a finding, not just a slow run.
FUZZ_LIMITS := -rss_limit_mb=512 -malloc_limit_mb=64 -timeout=10

.PHONY: run test test-sanitized fuzz build build-tests head bench screenshots

run:
	@$(INSTALL) $(RUN_PKGS)
	@$(MAKE) --no-print-directory build
	@if [ -z "$$DISPLAY" ]; then echo "make run: no display: DISPLAY is not set, so the viewer has no screen to open its window on" >&2; exit 1; fi
	cd data && ../$(BUILD)/meshview

test:
	@$(INSTALL) $(TEST_PKGS)
	@$(MAKE) --no-print-directory build-tests
	scripts/with-xvfb.sh ctest --test-dir $(BUILD) --output-on-failure -j2
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=60
	@$(MAKE) --no-print-directory test-sanitized

# The whole suite again, the end-to-end tests of the viewer included, with AddressSanitizer and
# UndefinedBehaviorSanitizer.
test-sanitized:
	@$(INSTALL) $(TEST_PKGS)
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	      -DMESHVIEW_TESTS=ON -DMESHVIEW_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	scripts/with-xvfb.sh scripts/with-sanitizers.sh ctest --test-dir $(ASAN_BUILD) --output-on-failure -j2

# Replays the seed corpus and every past finding through both fuzzers, then fuzzes the mesh reader.
fuzz:
	@$(INSTALL) $(RUN_PKGS) $(FUZZ_PKGS)
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMESHVIEW_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target mesh_fuzzer mesh_sections_fuzzer
	@for fuzzer in mesh_fuzzer mesh_sections_fuzzer; do \
	  echo "replaying tests/fuzz/corpus and tests/fuzz/regressions through $$fuzzer"; \
	  $(FUZZ_BUILD)/$$fuzzer $(FUZZ_LIMITS) tests/fuzz/corpus/* tests/fuzz/regressions/* \
	    >$(FUZZ_BUILD)/replay.log 2>&1 || { cat $(FUZZ_BUILD)/replay.log; exit 1; }; \
	done
	@mkdir -p $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/findings
	$(FUZZ_BUILD)/$(FUZZER) $(FUZZ_LIMITS) -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/findings/ $(FUZZ_BUILD)/corpus tests/fuzz/corpus tests/fuzz/regressions \
	  || { echo "make fuzz: the input is in $(FUZZ_BUILD)/findings/; once fixed, add it to tests/fuzz/regressions/" >&2; exit 1; }

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j$(JOBS)

build-tests:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DMESHVIEW_TESTS=ON
	cmake --build $(BUILD) -j$(JOBS)

# Regenerates data/dataTest.dat: the MRI's skin surface as PLY, then placed for the viewer by meshconvert.
head:
	@$(INSTALL) $(RUN_PKGS) $(HEAD_PKGS)
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j$(JOBS) --target meshconvert
	/usr/bin/python3 tools/make_head.py $(BUILD)/head.ply
	$(BUILD)/meshconvert --decimals 2 $(BUILD)/head.ply data/dataTest.dat

# Times the loader, the viewer and its frames on a private X server and prints one table.
bench:
	@$(INSTALL) $(BENCH_PKGS)
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DMESHVIEW_BENCH=ON
	cmake --build $(BUILD) -j$(JOBS) --target meshview meshview_bench meshview_load_once
	scripts/with-xvfb.sh $(BUILD)/meshview_bench

# Redraws the README's pictures: the viewer on the shipped head, faceted, wireframe and in perspective,
# the head at four angles, and assimp-testmodels' spider through meshconvert.
screenshots:
	@$(INSTALL) $(RUN_PKGS) xvfb xauth xdotool imagemagick assimp-testmodels
	@$(MAKE) --no-print-directory build
	scripts/with-xvfb.sh scripts/screenshots.sh
