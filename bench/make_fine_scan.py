"""The Colin27 MRI resampled to twice its voxels along each axis (0.5 mm), linearly, for the
detailed run of make bench's head section: make_fine_scan.py SOURCE.nii.gz TARGET.nii.gz"""
import sys

import nibabel
import numpy
from scipy import ndimage

source, target = sys.argv[1], sys.argv[2]
image = nibabel.load(source)
voxels = ndimage.zoom(numpy.asarray(image.dataobj), 2, order=1)
affine = image.affine.copy()
affine[:3, :3] *= 0.5
fine = nibabel.Nifti1Image(voxels.astype(image.get_data_dtype()), affine)
fine.header.set_xyzt_units("mm")
nibabel.save(fine, target)
