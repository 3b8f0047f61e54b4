// inspect --json: what a file holds as one JSON document (docs/image.md describes its fields).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "image.h"

namespace tamsel::image {

// The layout's version: raised when a field changes its meaning or goes away (new fields may
// appear without it).
inline constexpr unsigned kInspectJsonVersion = 1;

// The document for the bytes of `file`, read as `kind`, with a closing line feed; the number of
// problems found goes to *problemCount (0: the file is valid).
std::string InspectJson(std::span<const uint8_t> bytes, FileKind kind, std::string_view file,
                        size_t* problemCount);

}  // namespace tamsel::image
