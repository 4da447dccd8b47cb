# A folder of scans made into meshes and pictures, as many at once as there are cores:
#
#   make -f scripts/batch.mk -j"$(nproc)" SCANS=scans OUT=out
#
# Every NIfTI file (NAME.nii, NAME.nii.gz) and every folder of DICOM slices (NAME/) in SCANS gives
# OUT/NAME.dat (tomo2mesh) and OUT/NAME.png (meshview --snapshot, with no display). A scan whose
# picture is there and newer than the scan is skipped; one that fails keeps its messages in
# OUT/logs/NAME.log, and the run ends with a list of the failures (in OUT/failures.txt too) and
# fails, status 2 as make has it. Names may not hold spaces (make's lists cannot).
SCANS ?= scans
OUT ?= out
TOMO2MESH ?= tomo2mesh
MESHVIEW ?= meshview
# What the pictures show, in meshview's options: --size 320x240 --angle 30 --wireframe ...
PICTURE_OPTIONS ?=

THIS_FILE := $(lastword $(MAKEFILE_LIST))
NIFTI := $(wildcard $(SCANS)/*.nii $(SCANS)/*.nii.gz)
DICOM := $(patsubst %/,%,$(wildcard $(SCANS)/*/))
NAMES := $(sort $(patsubst $(SCANS)/%,%,$(basename $(NIFTI:.gz=)) $(DICOM)))
PICTURES := $(NAMES:%=$(OUT)/%.png)

.PHONY: all pictures summary
.DELETE_ON_ERROR:
# The meshes stay: they are what a person keeps, for the viewer or a printer.
.SECONDARY:

# With -k a failed scan does not stop the others, and the summary comes once they are all done;
# the inner make shares the outer one's -j.
all:
	@$(MAKE) --no-print-directory -f $(THIS_FILE) -k pictures || true
	@$(MAKE) --no-print-directory -f $(THIS_FILE) summary

pictures: $(PICTURES)

# Each step's messages go to the scan's log; a step that fails shows its last line at once.
run_step = mkdir -p $(OUT)/logs && { $(1) >>$(OUT)/logs/$*.log 2>&1 || { echo "$*: $$(tail -n 1 $(OUT)/logs/$*.log)" >&2; exit 1; }; }

$(OUT)/%.dat: $(SCANS)/%.nii.gz
	@rm -f $(OUT)/logs/$*.log
	@$(call run_step,$(TOMO2MESH) $< $@)

$(OUT)/%.dat: $(SCANS)/%.nii
	@rm -f $(OUT)/logs/$*.log
	@$(call run_step,$(TOMO2MESH) $< $@)

$(OUT)/%.dat: $(SCANS)/%
	@rm -f $(OUT)/logs/$*.log
	@$(call run_step,$(TOMO2MESH) $< $@)

$(OUT)/%.png: $(OUT)/%.dat
	@$(call run_step,env -u DISPLAY $(MESHVIEW) --snapshot $@ $(PICTURE_OPTIONS) $<)
	@echo "$*: $@"

summary:
	@mkdir -p $(OUT); failed=0; \
	for name in $(NAMES); do \
	  [ -f "$(OUT)/$$name.png" ] && continue; \
	  failed=$$((failed + 1)); \
	  echo "  $$name: $$(tail -n 1 "$(OUT)/logs/$$name.log" 2>/dev/null)"; \
	done >$(OUT)/failures.txt; \
	echo "$(words $(NAMES)) scans, $$failed failed"; \
	if [ $$failed -gt 0 ]; then cat $(OUT)/failures.txt; echo "(their messages are in $(OUT)/logs/)"; exit 1; fi
