# Front door: every target installs the Debian packages it needs, then builds with CMake.
BUILD      ?= build
JOBS       ?= $(shell nproc)
RUN_PKGS   := g++ make cmake pkg-config freeglut3-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri \
              libx11-dev libfreetype-dev libfontconfig-dev fonts-liberation2
TEST_PKGS  := $(RUN_PKGS) xvfb xauth x11-utils x11-apps xdotool libxtst-dev libgtest-dev
INSTALL    := scripts/install-deps.sh

.PHONY: run test build build-tests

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
