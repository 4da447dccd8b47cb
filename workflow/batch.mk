# A folder of scans made into meshes and pictures, as many at once as there are cores:
#
#   make -f workflow/batch.mk -j"$(nproc)" SCANS=scans OUT=out
#
# Every scan in SCANS that tomo2mesh reads (NAME.nii, NAME.nii.gz, NAME.nrrd, NAME.nhdr, NAME.mha,
# NAME.mhd, NAME.hdr or NAME.hdr.gz beside its .img, and every folder NAME/ of DICOM slices) gives
# OUT/NAME.dat (tomo2mesh) and OUT/NAME.png (meshview --snapshot, with no display); other files
# (.json sidecars, the voxels a header names) are not scans. A scan whose picture is there and newer
# than every file of the scan is skipped; one that fails keeps its messages in OUT/logs/NAME.log,
# and the run ends with a list of the failures (in OUT/failures.txt too) and fails, status 2 as
# make has it. Names may not hold spaces (make's lists cannot).
#
#   make -f workflow/batch.mk SCANS=scans OUT=out list       the scans' names, one a line
#   make -f workflow/batch.mk SCANS=scans OUT=out summary    the failures, making nothing
SCANS ?= scans
OUT ?= out
TOMO2MESH ?= tomo2mesh
MESHVIEW ?= meshview
# What the pictures show, in meshview's options: --size 320x240 --angle 30 --wireframe ...
PICTURE_OPTIONS ?=

THIS_FILE := $(lastword $(MAKEFILE_LIST))
# The endings of the files tomo2mesh reads. Each file matches one: *.nii is not *.nii.gz, and
# *.hdr is not *.nhdr.
KINDS := .nii .nii.gz .nrrd .nhdr .mha .mhd .hdr .hdr.gz
SCAN_FILES := $(foreach kind,$(KINDS),$(wildcard $(SCANS)/*$(kind)))
# Every folder but OUT, which may be inside SCANS (SCANS=.).
OUT_FOLDER := $(realpath $(OUT))
DICOM := $(foreach folder,$(patsubst %/,%,$(wildcard $(SCANS)/*/)),$(if $(filter $(OUT_FOLDER),$(realpath $(folder))),,$(folder)))
name_of = $(notdir $(if $(filter $(DICOM),$(1)),$(1),$(foreach kind,$(KINDS),$(patsubst %$(kind),%,$(filter %$(kind),$(1))))))
# SCAN_NAME is the file or folder of the scan NAME; two scans of one name would make one picture.
$(foreach scan,$(SCAN_FILES) $(DICOM),$(if $(SCAN_$(call name_of,$(scan))),\
  $(error $(SCANS) holds two scans named $(call name_of,$(scan)): $(SCAN_$(call name_of,$(scan))) and $(scan), which would make one picture; rename one),\
  $(eval SCAN_$(call name_of,$(scan)) := $(scan))))
NAMES := $(sort $(foreach scan,$(SCAN_FILES) $(DICOM),$(call name_of,$(scan))))
MESHES := $(NAMES:%=$(OUT)/%.dat)
PICTURES := $(NAMES:%=$(OUT)/%.png)

# What a scan is made of besides its file: every file under a DICOM folder (a slice changed in place
# leaves the folder's own time as it was), an Analyze header's .img, and the voxels an NRRD or
# MetaImage header names in its folder.
header_data = $(shell sed -n 's/^\(data file\|datafile\|ElementDataFile\) *[:=] *//p' $(1))
scan_data = $(if $(filter $(DICOM),$(SCAN_$(1))),$(shell find -L $(SCAN_$(1)) -type f 2>/dev/null),\
  $(wildcard $(SCANS)/$(1).img $(SCANS)/$(1).img.gz \
    $(addprefix $(dir $(SCAN_$(1))),$(if $(filter %.nhdr %.mhd,$(SCAN_$(1))),$(call header_data,$(SCAN_$(1)))))))

.PHONY: all pictures summary list
.DELETE_ON_ERROR:
# The meshes stay: they are what a person keeps, for the viewer or a printer.
.SECONDARY:

# With -k a failed scan does not stop the others, and the summary comes once they are all done;
# the inner make shares the outer one's -j.
all:
	@$(MAKE) --no-print-directory -f $(THIS_FILE) -k pictures || true
	@$(MAKE) --no-print-directory -f $(THIS_FILE) summary

pictures: $(PICTURES)

list:
	@$(foreach name,$(NAMES),echo $(name);)

# Each step's messages go to the scan's log; a step that fails shows its last line at once.
run_step = mkdir -p $(OUT)/logs && { $(1) >>$(OUT)/logs/$*.log 2>&1 || { echo "$*: $$(tail -n 1 $(OUT)/logs/$*.log)" >&2; exit 1; }; }

# Only the files of the scan being made are listed, so a task that makes one picture of thousands
# does not walk every folder.
.SECONDEXPANSION:
$(MESHES): $(OUT)/%.dat: $$(SCAN_$$*) $$(call scan_data,$$*)
	@rm -f $(OUT)/logs/$*.log
	@$(call run_step,$(TOMO2MESH) $(SCAN_$*) $@)

$(PICTURES): $(OUT)/%.png: $(OUT)/%.dat
	@$(call run_step,env -u DISPLAY $(MESHVIEW) --snapshot $@ $(PICTURE_OPTIONS) $<)
	@echo "$*: $@"

# The list is written beside its name and renamed, so a reader never sees half of it.
summary:
	@mkdir -p $(OUT); \
	for name in $(NAMES); do \
	  [ -f "$(OUT)/$$name.png" ] && continue; \
	  echo "  $$name: $$(tail -n 1 "$(OUT)/logs/$$name.log" 2>/dev/null || echo not made yet)"; \
	done >$(OUT)/.failures.txt.part && mv -f $(OUT)/.failures.txt.part $(OUT)/failures.txt; \
	failed=$$(wc -l <$(OUT)/failures.txt); \
	echo "$(words $(NAMES)) scans, $$failed failed"; \
	if [ $$failed -gt 0 ]; then cat $(OUT)/failures.txt; echo "(their messages are in $(OUT)/logs/)"; exit 1; fi
