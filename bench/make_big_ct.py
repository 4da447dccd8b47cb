#!/usr/bin/python3
"""Writes a CT-like head scan of 512 x 512 x SLICES voxels, 16-bit Hounsfield units, gzipped NIfTI,
for the bench's big-scan row: a head (skin, skull, brain) in air inside the round field of view,
with the noise a scanner gives, so that it compresses as a real scan does.
Usage: make_big_ct.py SLICES TARGET.nii.gz"""
import sys

import nibabel
import numpy


def main():
    slices, target = int(sys.argv[1]), sys.argv[2]
    side, spacing = 512, (0.5, 0.5, 0.4)
    rng = numpy.random.default_rng(30)
    y, x = numpy.mgrid[0:side, 0:side].astype(numpy.float32)
    x = (x - side / 2) * spacing[0]
    y = (y - side / 2) * spacing[1]
    outside = x * x + y * y > (side / 2 * spacing[0]) ** 2
    volume = numpy.empty((side, side, slices), dtype=numpy.int16)
    for k in range(slices):
        z = (k - slices / 2) * spacing[2] / (slices * spacing[2] / 2)  # -1 .. 1 over the head
        scale = max(0.0, 1.0 - z * z) ** 0.5
        r = (x / (75 * scale + 1e-3)) ** 2 + (y / (95 * scale + 1e-3)) ** 2
        ct = numpy.full((side, side), -1000.0, dtype=numpy.float32)
        ct[r < 1.0] = 40.0  # skin and soft tissue
        ct[r < 0.85] = 900.0  # skull
        ct[r < 0.75] = 35.0  # brain
        ct += rng.normal(0.0, 12.0, (side, side)).astype(numpy.float32)
        ct[outside] = -1024.0
        volume[:, :, k] = numpy.round(ct).astype(numpy.int16).T
    affine = numpy.diag([spacing[0], spacing[1], spacing[2], 1.0])
    image = nibabel.Nifti1Image(volume, affine)
    image.header.set_xyzt_units("mm")
    nibabel.save(image, target)


if __name__ == "__main__":
    main()
