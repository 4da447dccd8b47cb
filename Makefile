# Front door: every target installs the Debian packages it needs, then builds with CMake.
# Each purpose has a build folder of its own, made by a preset of CMakePresets.json, which also
# sets every option: $(call build-preset,PRESET[,TARGETS]) configures it and builds TARGETS (all
# when empty). The folders' names below are the presets' binaryDir.
BUILD         := build
TOOLS_BUILD   := build-tools
TESTS_BUILD   := build-tests
ASAN_BUILD    := build-asan
FUZZ_BUILD    := build-fuzz
BENCH_BUILD   := build-bench
WINDOWS_BUILD := build-windows
JOBS       ?= $(shell nproc)
define build-preset
cmake --preset $(1)
cmake --build --preset $(1) -j$(JOBS) $(if $(2),--target $(2))
endef
# EGL on Mesa draws the pictures with no display; libpng and giflib write them; meshoptimizer makes
# the reduced copy of a big mesh that the viewer draws while the view moves.
RUN_PKGS   := g++ make cmake pkg-config freeglut3-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri \
              libx11-dev libfreetype-dev libfontconfig-dev fonts-liberation2 libassimp-dev \
              libegl-dev libegl-mesa0 libpng-dev libgif-dev libmeshoptimizer-dev
FUZZ_PKGS  := clang libclang-rt-14-dev llvm-14
# tomo2mesh reads CT and MRI volumes with VTK and GDCM; make run neither needs nor installs them.
TOMO_PKGS  := libvtk9-dev libvtkgdcm-dev libgdcm-dev zlib1g-dev libdeflate-dev
# The batch recipes' tests run Snakemake, and a Slurm cluster of this machine with munge's keys;
# the install test builds the manual pages, which help2man makes.
BATCH_PKGS := snakemake slurm-wlm munge
CHECK_PKGS := $(RUN_PKGS) xvfb xauth x11-utils x11-apps xdotool libxtst-dev libxres-dev libxcomposite-dev \
              libgtest-dev help2man $(TOMO_PKGS) $(BATCH_PKGS)
TEST_PKGS  := $(CHECK_PKGS) $(FUZZ_PKGS)
# The shipped head is rebuilt from the Colin27 MRI that mricron-data ships.
HEAD_SCAN  := /usr/share/mricron/templates/ch2.nii.gz
HEAD_PKGS  := $(RUN_PKGS) $(TOMO_PKGS) mricron-data
# The bench holds tomo2mesh against the Python pipeline that made the head before it, and
# meshview's pictures against f3d's.
BENCH_PKGS := $(RUN_PKGS) xvfb xauth libxtst-dev libxdamage-dev libbenchmark-dev $(TOMO_PKGS) mricron-data \
              python3 python3-nibabel python3-skimage python3-scipy f3d python3-pydicom snakemake
# make windows cross-builds meshview.exe with MinGW-w64 against freeglut built from Debian's source
# package (apt-get source unpacks it with dpkg-dev) into a cache outside the clone,
# MESHVIEW_WINDOWS_CACHE (scripts/build-windows-library.sh), and make windows-installer its installer
# with makensis; make test-windows runs them under 64-bit Wine. make windows-assimp builds Assimp (and
# the zlib and minizip it links) the same way, for a Windows meshconvert to come; it takes the headers
# of utf8cpp and stb from their Debian packages.
WINDOWS_PKGS := cmake make dpkg-dev patch g++-mingw-w64-x86-64 mingw-w64-tools libutfcpp-dev libstb-dev nsis
WINDOWS_LIBS := $(WINDOWS_BUILD)/libs
windows-library = scripts/build-windows-library.sh $(1) $(WINDOWS_LIBS)/$(1) $(MINGW_TOOLCHAIN)
WINE_PKGS  := wine wine64 fonts-liberation2
MINGW_TOOLCHAIN := cmake/mingw-w64-x86_64.cmake
INSTALL    := scripts/install-deps.sh
# make install puts the programs of the release build under PREFIX (and DESTDIR, for a staged
# install); with TOMO=ON those of the tools build, tomo2mesh included; man-db reads their pages.
# Run by root, it builds as the source tree's owner (scripts/as-tree-owner.sh). make uninstall
# removes what make install put under the same PREFIX and DESTDIR (packaging/install.sh). make deb
# makes the Debian packages in DEB_BUILD, built with Debian's hardening flags.
PREFIX     ?= /usr/local
TOMO       ?= OFF
INSTALL_PKGS := $(RUN_PKGS) help2man man-db $(if $(filter ON,$(TOMO)),$(TOMO_PKGS))
INSTALL_TARGET := $(if $(filter ON,$(TOMO)),tools,build)
INSTALL_BUILD  := $(if $(filter ON,$(TOMO)),$(TOOLS_BUILD),$(BUILD))
# A value as one shell word, whatever spaces or quotes it holds.
quoted = '$(subst ','\'',$(1))'
DEB_BUILD  ?= build-deb
# test-deb formats the manual pages with man, and --host looks the installed ones up with it.
DEB_PKGS   := $(RUN_PKGS) $(TOMO_PKGS) help2man dpkg-dev file lintian desktop-file-utils shared-mime-info man-db
# The sanitizer pass and the fuzzer build with clang, which links the sanitizer runtime into each
# program; scripts/with-sanitizers.sh can then preload Mesa so it stays loaded to the leak check.
# make fuzz runs FUZZER for FUZZ_SECONDS (0: until stopped); mesh_sections_fuzzer is the slow one
# that reads every input again padded to a megabyte, as the reader takes big files in two sections;
# FUZZER=model_fuzzer fuzzes the viewer's readers of text STL, PLY and OBJ (seeds in tests/fuzz/models).
FUZZ_SECONDS ?= 600
FUZZER     ?= mesh_fuzzer
# The malloc limit makes a count the input cannot justify a finding, not just a slow run.
FUZZ_LIMITS := -rss_limit_mb=512 -malloc_limit_mb=64 -timeout=10

.PHONY: format run check test test-sanitized fuzz build build-tests tools head bench screenshots windows test-windows \
        screenshots-windows screenshots-scan compare-heads windows-assimp install uninstall deb test-deb icon windows-zip \
        windows-installer

run:
	@$(INSTALL) $(RUN_PKGS)
	@$(MAKE) --no-print-directory build
	@if [ -z "$$DISPLAY" ]; then echo "make run: no display: DISPLAY is not set, so the viewer has no screen to open its window on" >&2; exit 1; fi
	cd data && ../$(BUILD)/meshview

# The inner loop: the unit and end-to-end tests alone, without fuzzing or the sanitizer pass.
check:
	@$(INSTALL) $(CHECK_PKGS)
	@$(MAKE) --no-print-directory build-tests
	scripts/with-xvfb.sh ctest --preset tests

test:
	@$(INSTALL) $(TEST_PKGS)
	@$(MAKE) --no-print-directory check
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=60
	@$(MAKE) --no-print-directory test-sanitized

# The whole suite again, the end-to-end tests of the viewer included, with AddressSanitizer and
# UndefinedBehaviorSanitizer.
test-sanitized:
	@$(INSTALL) $(TEST_PKGS)
	$(call build-preset,sanitize)
	scripts/with-xvfb.sh scripts/with-sanitizers.sh ctest --preset sanitize

# Replays the seeds and every past finding through every fuzzer, then fuzzes FUZZER.
fuzz:
	@$(INSTALL) $(RUN_PKGS) $(FUZZ_PKGS)
	$(call build-preset,fuzz)
	@for fuzzer in mesh_fuzzer mesh_sections_fuzzer model_fuzzer; do \
	  echo "replaying tests/fuzz/corpus, tests/fuzz/models and tests/fuzz/regressions through $$fuzzer"; \
	  $(FUZZ_BUILD)/$$fuzzer $(FUZZ_LIMITS) tests/fuzz/corpus/* tests/fuzz/models/* tests/fuzz/regressions/* \
	    >$(FUZZ_BUILD)/replay.log 2>&1 || { cat $(FUZZ_BUILD)/replay.log; exit 1; }; \
	done
	@mkdir -p $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/findings
	$(FUZZ_BUILD)/$(FUZZER) $(FUZZ_LIMITS) -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/findings/ $(FUZZ_BUILD)/corpus tests/fuzz/corpus tests/fuzz/models tests/fuzz/regressions \
	  || { echo "make fuzz: the input is in $(FUZZ_BUILD)/findings/; once fixed, add it to tests/fuzz/regressions/" >&2; exit 1; }

# Lays out every C++ file as .clang-format says, in place.
format:
	@$(INSTALL) clang-format
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# The viewer and meshconvert: no test, no VTK.
build:
	$(call build-preset,release)

build-tests:
	$(call build-preset,tests)

# The viewer and both tools, tomo2mesh with VTK and GDCM, in build-tools/.
tools:
	@$(INSTALL) $(RUN_PKGS) $(TOMO_PKGS)
	$(call build-preset,tools)

install:
	@$(INSTALL) $(INSTALL_PKGS)
	@scripts/as-tree-owner.sh $(MAKE) --no-print-directory $(INSTALL_TARGET)
	DESTDIR=$(call quoted,$(DESTDIR)) packaging/install.sh install $(INSTALL_BUILD) $(call quoted,$(PREFIX))

uninstall:
	DESTDIR=$(call quoted,$(DESTDIR)) packaging/install.sh uninstall $(call quoted,$(PREFIX))

# $(DEB_BUILD)/packages/meshview_VERSION-1_ARCH.deb and meshview-tomo2mesh_VERSION-1_ARCH.deb.
deb:
	@$(INSTALL) $(DEB_PKGS)
	CXXFLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	LDFLAGS="$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)" \
	  cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DMESHVIEW_TOMO=ON -DMESHVIEW_DEB=ON \
	        -DCMAKE_INSTALL_PREFIX=/usr
	cmake --build $(DEB_BUILD) -j$(JOBS) --target packaged
	rm -f $(DEB_BUILD)/packages/*.deb
	cd $(DEB_BUILD) && cpack -G DEB

# The packages as a user gets them: lintian, their fields and files, and installed into a
# throwaway root and removed again; with DEB_TEST=--host (CI, as root) also on this machine.
test-deb:
	@$(MAKE) --no-print-directory deb
	tests/packaging/deb_test.sh $(DEB_TEST) $(DEB_BUILD)/packages

# Redraws the program's icon (packaging/icons/) from the viewer's first frame of the head.
icon:
	@$(INSTALL) $(RUN_PKGS) imagemagick
	@$(MAKE) --no-print-directory build
	scripts/make-icon.sh

# build-windows/meshview.exe, which needs only the DLLs that come with Windows.
windows:
	@$(INSTALL) $(WINDOWS_PKGS)
	$(call windows-library,freeglut) -DFREEGLUT_BUILD_SHARED_LIBS=OFF -DFREEGLUT_BUILD_STATIC_LIBS=ON \
	  -DFREEGLUT_BUILD_DEMOS=OFF -DFREEGLUT_REPLACE_GLUT=ON
	$(call build-preset,windows)

# Assimp for Windows, with every importer but IFC's and the three exporters meshconvert writes.
windows-assimp:
	@$(INSTALL) $(WINDOWS_PKGS)
	$(call windows-library,zlib) --cmake-lists cmake/windows-libraries/zlib.cmake
	$(call windows-library,minizip) --cmake-lists cmake/windows-libraries/minizip.cmake \
	  -DZLIB_INCLUDE_DIR=$(WINDOWS_LIBS)/zlib/include -DZLIB_LIBRARY=$(WINDOWS_LIBS)/zlib/lib/libz.a
	$(call windows-library,assimp) --reverse-patch use-system-libdraco.patch \
	  -DBUILD_SHARED_LIBS=OFF -DASSIMP_BUILD_ASSIMP_TOOLS=OFF -DASSIMP_BUILD_TESTS=OFF -DASSIMP_BUILD_SAMPLES=OFF \
	  -DASSIMP_BUILD_DOCS=OFF -DASSIMP_WARNINGS_AS_ERRORS=OFF -DASSIMP_BUILD_ZLIB=OFF -DASSIMP_INSTALL_PDB=OFF \
	  -DASSIMP_BUILD_ALL_EXPORTERS_BY_DEFAULT=OFF -DASSIMP_BUILD_OBJ_EXPORTER=ON -DASSIMP_BUILD_PLY_EXPORTER=ON \
	  -DASSIMP_BUILD_STL_EXPORTER=ON -DASSIMP_BUILD_IFC_IMPORTER=OFF \
	  -DZLIB_INCLUDE_DIR=$(WINDOWS_LIBS)/zlib/include -DZLIB_LIBRARY=$(WINDOWS_LIBS)/zlib/lib/libz.a \
	  -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON -DUNZIP_FOUND=ON -DUNZIP_INCLUDE_DIRS=$(WINDOWS_LIBS)/minizip/include/minizip \
	  "-DUNZIP_LIBRARIES=$(WINDOWS_LIBS)/minizip/lib/libminizip.a;$(WINDOWS_LIBS)/zlib/lib/libz.a" \
	  --host-headers /usr/include/stb -DCMAKE_CXX_FLAGS=-I/usr/include/utf8cpp

# $(WINDOWS_BUILD)/packages/meshview-VERSION-windows-x64.zip: the stripped .exe, the head beside it,
# README.txt and the licences.
windows-zip:
	@$(MAKE) --no-print-directory windows
	rm -f $(WINDOWS_BUILD)/packages/*.zip
	cd $(WINDOWS_BUILD) && cpack -G ZIP

# $(WINDOWS_BUILD)/packages/meshview-VERSION-windows-x64-setup.exe: the same files with a Start menu
# entry and "Open with meshview" for the files the viewer opens, for all users or one alone.
windows-installer:
	@$(MAKE) --no-print-directory windows
	rm -f $(WINDOWS_BUILD)/packages/*-setup.exe
	cmake --build --preset windows --target windows_installer

# The .exe under Wine, driven from outside by a Linux test program, on a private X server that
# resets when its last client leaves.
test-windows:
	@$(INSTALL) $(TEST_PKGS) $(WINDOWS_PKGS) $(WINE_PKGS) unzip
	@$(MAKE) --no-print-directory windows-zip
	@$(MAKE) --no-print-directory windows-installer
	$(call build-preset,tests,wine_e2e_test)
	scripts/with-xvfb.sh --resetting $(TESTS_BUILD)/wine_e2e_test

# The Windows build's first frame under Wine, for the README beside the Linux one.
screenshots-windows:
	@$(INSTALL) $(WINDOWS_PKGS) $(WINE_PKGS) xvfb xauth xdotool imagemagick
	@$(MAKE) --no-print-directory windows
	scripts/with-xvfb.sh --resetting scripts/screenshots.sh --windows

# Regenerates data/dataTest.dat: the skin surface of the Colin27 MRI, by tomo2mesh.
head:
	@$(INSTALL) $(HEAD_PKGS)
	$(call build-preset,tools,tomo2mesh)
	$(TOOLS_BUILD)/tomo2mesh $(HEAD_SCAN) data/dataTest.dat

# Times the loader, the viewer and its frames on a private X server and prints one table.
bench:
	@$(INSTALL) $(BENCH_PKGS)
	$(call build-preset,bench)
	scripts/with-xvfb.sh $(BENCH_BUILD)/meshview_bench

# Redraws the README's pictures: the viewer on the shipped head, faceted, wireframe and in perspective,
# the head at four angles, assimp-testmodels' spider through meshconvert, and the head's turntable.
screenshots:
	@$(INSTALL) $(RUN_PKGS) xvfb xauth xdotool imagemagick assimp-testmodels
	@$(MAKE) --no-print-directory build
	scripts/with-xvfb.sh scripts/screenshots.sh

# The README's one-command pictures: a CT series made from the Colin27 MRI, opened as a folder.
screenshots-scan:
	@$(INSTALL) $(HEAD_PKGS) xvfb xauth xdotool python3 python3-nibabel python3-pydicom
	$(call build-preset,tools,meshview tomo2mesh)
	/usr/bin/python3 bench/make_ct_series.py $(HEAD_SCAN) $(TOOLS_BUILD)/ch2-ct-series
	scripts/with-xvfb.sh scripts/scan-screenshots.sh $(TOOLS_BUILD)/ch2-ct-series

# Draws the head as the Python pipeline made it (bench/make_head_reference.py, placed by
# meshconvert) beside data/dataTest.dat, faceted and wireframe, into docs/head-before-after.png.
compare-heads:
	@$(INSTALL) $(RUN_PKGS) xvfb xauth xdotool imagemagick mricron-data python3 python3-nibabel python3-skimage python3-scipy
	@$(MAKE) --no-print-directory build
	/usr/bin/python3 bench/make_head_reference.py $(BUILD)/head-python.ply
	$(BUILD)/meshconvert --decimals 2 $(BUILD)/head-python.ply $(BUILD)/head-python.dat
	scripts/with-xvfb.sh scripts/compare-heads.sh $(BUILD)/head-python.dat data/dataTest.dat docs/head-before-after.png \
	  "before: Python pipeline, 3 mm cells" "after: tomo2mesh, 2.4 mm cells"
