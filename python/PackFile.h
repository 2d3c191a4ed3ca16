#pragma once

#include <pybind11/pybind11.h>

#include "python/IModuleInput.h"

// Packs input into the file that destination (str or os.PathLike) names, as quorlex-pack packs
// into its out: through the file layer and its rules for outputs, the file replaced whole once
// the new one is complete and on disk, an existing one only when force is set. Runs without the
// GIL. Raises OSError for a file the layer refuses or fails on (naming it), the input's own
// failure, or ValueError with the packer's reason when input cannot be packed; Python's signal
// handlers stay as they were.
void PackToFile(IModuleInput& input, const pybind11::object& destination, bool force);
