// The reader of plainly stored DICOM series, in the tool itself: most series are stored so, and
// loading the DICOM module (GDCM and VTK's GDCM reader, with MPI and rendering libraries behind
// them) takes longer than reading them.
#pragma once

#include "tools/tomo2mesh/tomo2mesh.h"

#include <string>

namespace tomo2mesh {

// Reads the folder's series as the DICOM module would, to the same volume, if the folder holds one
// series and nothing else, every slice a CT or MR image in a file of its own, stored uncompressed
// in little endian (explicit or implicit VR), 16 bits to a value, one grey value a pixel, with one
// rescale for all, evenly spaced along their normal. With slice not empty, it must be one of them.
// Anything else, and every fault, is left to the module: false, with nothing printed and the
// volume as it was.
bool readPlainDicomSeries(const std::string& folder, const std::string& slice, Volume& volume);

// Whether the file opens as a DICOM file does: "DICM" after the 128 bytes of its preamble.
bool hasDicomPreamble(const std::string& path);

}  // namespace tomo2mesh
