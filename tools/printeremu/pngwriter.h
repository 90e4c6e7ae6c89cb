#pragma once

#include "tools/printeremu/emustatus.h"
#include "tools/printeremu/paperpicture.h"

#include <filesystem>

namespace printeremu {

// Writes the picture as a PNG with a three-colour palette (paper, ink,
// marker), whole or not at all: it is written beside path and renamed
// over it.
EmuStatus writePicturePng(const std::filesystem::path& path, const PaperPicture& picture);

}  // namespace printeremu
