#!/usr/bin/python3
"""Reconstructs the skin surface of the Colin27 head MRI and writes it as a PLY mesh.

This is the Python pipeline that made the shipped head before tomo2mesh; meshconvert placed its
PLY for the viewer. It stays, unchanged, as the reference that make bench times tomo2mesh against.
The volume is templates/ch2.nii.gz of Debian's mricron-data.
"""
import argparse
import sys

import nibabel
import numpy as np
from scipy import ndimage
from scipy.sparse import coo_matrix
from scipy.sparse.csgraph import connected_components
from skimage import measure

VOLUME = "/usr/share/mricron/templates/ch2.nii.gz"
SKIN_THRESHOLD = 35.0  # T1 intensity: air and noise lie below, scalp and fat well above
PAD = 2                # empty voxels around the scan close the surface where the scan is cut
SMOOTHING_MM = 1.5     # Gaussian sigma applied to the head mask before meshing
CELL_MM = 3.0          # marching-cubes cell size; it sets the triangle count (about 80,000)


def headMask(volume):
    mask = np.pad(volume > SKIN_THRESHOLD, PAD)
    labels, count = ndimage.label(mask)
    if count == 0:
        sys.exit(f"make_head: no voxel of the volume is above {SKIN_THRESHOLD}")
    sizes = np.bincount(labels.ravel())
    sizes[0] = 0
    mask = labels == sizes.argmax()
    mask = ndimage.binary_closing(mask, iterations=2)
    return ndimage.binary_fill_holes(mask)


def skinSurface(mask, voxelMm):
    """Marching cubes on the smoothed mask, resampled to CELL_MM cells; returns padded voxel indices."""
    field = ndimage.gaussian_filter(mask.astype(np.float32), SMOOTHING_MM / voxelMm)
    cells = np.maximum(np.round(np.asarray(mask.shape) * voxelMm / CELL_MM).astype(int), 2)
    field = ndimage.zoom(field, cells / np.asarray(mask.shape), order=1)
    points, faces, _, _ = measure.marching_cubes(field, 0.5)
    # ndimage.zoom maps the first and last samples of each axis onto each other
    points = points * (np.asarray(mask.shape) - 1) / (np.asarray(field.shape) - 1)
    return points, faces


def largestPiece(points, faces):
    count = len(points)
    edges = np.concatenate([faces[:, [0, 1]], faces[:, [1, 2]]])
    graph = coo_matrix((np.ones(len(edges)), (edges[:, 0], edges[:, 1])), shape=(count, count))
    _, piece = connected_components(graph, directed=False)
    used = piece == np.bincount(piece).argmax()
    renumber = np.cumsum(used) - 1
    return points[used], renumber[faces[used[faces[:, 0]]]]


def viewerFrame(points, affine):
    """Voxel indices to millimetres (RAS), then to y up with the face towards +z."""
    ras = nibabel.affines.apply_affine(affine, points - PAD)
    return np.column_stack([-ras[:, 0], ras[:, 2], ras[:, 1]])


def writePly(path, points, faces):
    with open(path, "w") as out:
        out.write("ply\nformat ascii 1.0\ncomment Colin27 head skin surface, MRIcron ch2.nii.gz\n")
        out.write(f"element vertex {len(points)}\nproperty float x\nproperty float y\nproperty float z\n")
        out.write(f"element face {len(faces)}\nproperty list uchar int vertex_indices\nend_header\n")
        np.savetxt(out, points, fmt="%.3f")
        np.savetxt(out, np.column_stack([np.full(len(faces), 3), faces]), fmt="%d")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", help="PLY file to write")
    parser.add_argument("--volume", default=VOLUME, help=f"NIfTI head scan (default {VOLUME})")
    args = parser.parse_args()
    image = nibabel.load(args.volume)
    volume = np.asarray(image.dataobj, dtype=np.float32)
    voxelMm = np.asarray(image.header.get_zooms()[:3], dtype=np.float64)
    points, faces = skinSurface(headMask(volume), voxelMm)
    points, faces = largestPiece(points, faces)
    writePly(args.output, viewerFrame(points, image.affine), faces)
    print(f"make_head: {len(points)} vertices, {len(faces)} triangles -> {args.output}")


if __name__ == "__main__":
    main()
