#!/usr/bin/python3
"""Reads a DICOM series folder into a 3D numpy volume as a pydicom user does: every file read,
the slices sorted along their normal by ImagePositionPatient, their pixels stacked with the
rescale applied. Says "volume stacked" on standard error as soon as it is, then prints the read's
wall and processor seconds (the modules already imported) and the sum of the voxels.
Usage: pydicom_read.py FOLDER"""
import os
import sys
import time

import numpy
import pydicom


def read_series(folder):
    slices = []
    for root, _, names in os.walk(folder):
        for name in sorted(names):
            slices.append(pydicom.dcmread(os.path.join(root, name)))
    row, column = numpy.array(slices[0].ImageOrientationPatient, dtype=float).reshape(2, 3)
    normal = numpy.cross(row, column)
    slices.sort(key=lambda s: float(numpy.dot(normal, numpy.array(s.ImagePositionPatient, dtype=float))))
    volume = numpy.stack([s.pixel_array.astype(numpy.float64) * float(getattr(s, "RescaleSlope", 1))
                          + float(getattr(s, "RescaleIntercept", 0)) for s in slices])
    return volume


def main():
    wall, processor = time.perf_counter(), time.process_time()
    volume = read_series(sys.argv[1])
    print("volume stacked", file=sys.stderr, flush=True)
    wall, processor = time.perf_counter() - wall, time.process_time() - processor
    print("%.6f %.6f %.0f" % (wall, processor, volume.sum()))


if __name__ == "__main__":
    main()
