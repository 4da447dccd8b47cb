# Front door: every target installs the Debian packages it needs, then builds with CMake.
BUILD      ?= build
JOBS       ?= $(shell nproc)
RUN_PKGS   := g++ make cmake pkg-config freeglut3-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri \
              libx11-dev libfreetype-dev libfontconfig-dev fonts-liberation2 libassimp-dev
TEST_PKGS  := $(RUN_PKGS) xvfb xauth x11-utils x11-apps xdotool libxtst-dev libxres-dev libxcomposite-dev \
              libgtest-dev
# Only "make head" needs these: the head mesh is rebuilt from the Colin27 MRI that mricron-data ships.
HEAD_PKGS  := python3 python3-nibabel python3-skimage python3-scipy mricron-data
BENCH_PKGS := $(RUN_PKGS) xvfb xauth libxtst-dev libxdamage-dev libbenchmark-dev
INSTALL    := scripts/install-deps.sh

.PHONY: run test build build-tests head bench screenshots

run:
	@$(INSTALL) $(RUN_PKGS)
	@$(MAKE) --no-print-directory build
	@if [ -z "$$DISPLAY" ]; then echo "make run: no display: DISPLAY is not set, so the viewer has no screen to open its window on" >&2; exit 1; fi
	cd data && ../$(BUILD)/meshview

test:
	@$(INSTALL) $(TEST_PKGS)
	@$(MAKE) --no-print-directory build-tests
	scripts/with-xvfb.sh ctest --test-dir $(BUILD) --output-on-failure -j2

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
	cmake --build $(BUILD) -j$(JOBS) --target meshview meshview_bench
	scripts/with-xvfb.sh $(BUILD)/meshview_bench

# Redraws the README's pictures: the viewer on the shipped head, faceted, wireframe and in perspective.
screenshots:
	@$(INSTALL) $(RUN_PKGS) xvfb xauth xdotool imagemagick
	@$(MAKE) --no-print-directory build
	scripts/with-xvfb.sh scripts/screenshots.sh
