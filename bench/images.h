// Firmware images for the benchmarks, built with the image tool's library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "image.h"

namespace tamsel::bench {

// The extended-image type that ends every benchmark image's chain, so a look-up of it walks
// the whole chain.
inline constexpr uint8_t kLastExtType = tamsel::image::kExtPellar;

// A valid firmware image of exactly `size` bytes (a multiple of 4) whose chain holds the
// standard extended images followed by `extras` more, the last of type kLastExtType; the
// bytes not taken by headers fill the extra images and the firmware proper. Built once per
// (size, extras) and kept for the life of the program; empty when it cannot be built so.
std::span<const uint8_t> ChainImage(size_t size, size_t extras);

// Sum of the bytes as little-endian 32-bit words: the plain memory scan the image checks are
// measured against.
uint32_t ScanWords(std::span<const uint8_t> bytes);

}  // namespace tamsel::bench
