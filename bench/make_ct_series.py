#!/usr/bin/python3
"""Writes a CT-like DICOM series of the Colin27 MRI: one axial slice per file, 16-bit with a
rescale, as a scanner writes them, for the bench to time a DICOM folder from command to frame.
Usage: make_ct_series.py SCAN.nii.gz FOLDER"""
import os
import sys

import nibabel
import numpy
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import CTImageStorage, ExplicitVRLittleEndian, generate_uid


def main():
    scan, folder = sys.argv[1], sys.argv[2]
    image = nibabel.as_closest_canonical(nibabel.load(scan))
    voxels = numpy.asarray(image.dataobj, dtype=numpy.float32)
    spacing = [float(s) for s in image.header.get_zooms()[:3]]
    origin = image.affine[:3, 3]
    os.makedirs(folder, exist_ok=True)
    study, series, frame = generate_uid(), generate_uid(), generate_uid()
    # MRI intensities stretched to Hounsfield-like numbers: air -1000, the brightest tissue 1000.
    stored = numpy.round((voxels / voxels.max()) * 2000.0 - 1000.0).astype(numpy.int16)
    for k in range(stored.shape[2]):
        meta = FileMetaDataset()
        meta.MediaStorageSOPClassUID = CTImageStorage
        meta.MediaStorageSOPInstanceUID = generate_uid()
        meta.TransferSyntaxUID = ExplicitVRLittleEndian
        ds = Dataset()
        ds.file_meta = meta
        ds.is_little_endian, ds.is_implicit_VR = True, False
        ds.SOPClassUID, ds.SOPInstanceUID = CTImageStorage, meta.MediaStorageSOPInstanceUID
        ds.Modality, ds.PatientName, ds.PatientID = "CT", "Colin27", "colin27"
        ds.StudyInstanceUID, ds.SeriesInstanceUID, ds.FrameOfReferenceUID = study, series, frame
        ds.InstanceNumber = k + 1
        # Canonical RAS voxels; DICOM's patient frame is LPS, rows along x, columns along y.
        ds.ImagePositionPatient = [-float(origin[0]), -float(origin[1]), float(origin[2]) + k * spacing[2]]
        ds.ImageOrientationPatient = [-1, 0, 0, 0, -1, 0]
        ds.PixelSpacing = [spacing[1], spacing[0]]
        ds.SliceThickness = spacing[2]
        ds.Rows, ds.Columns = stored.shape[1], stored.shape[0]
        ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, "MONOCHROME2"
        ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 16, 15, 1
        ds.RescaleIntercept, ds.RescaleSlope = 0, 1
        ds.PixelData = numpy.ascontiguousarray(stored[:, :, k].T).tobytes()
        ds.save_as(os.path.join(folder, "slice%03d.dcm" % (k + 1)), write_like_original=False)


if __name__ == "__main__":
    main()
