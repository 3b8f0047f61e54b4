// Complete-flash images: the tool's region table followed by the regions, each on a 4 KiB
// boundary. The utility downloads such an image as it stands; the table lets a reader (and the
// adapter emulator) find the regions again.
#include <algorithm>
#include <cstdio>

#include "image.h"
#include "layout.h"

namespace tamsel::image {

using bytes::Get32;
using bytes::Inside;
using bytes::Put32;
using layout::FlashTableEntry;
using layout::FlashTableHeader;
using layout::kFlashAlign;

namespace {

constexpr uint32_t kLayoutVersion = 1;
// The builder cuts its region list to this many, and the parser reads no more entries than this
// even when the header claims more.
constexpr size_t kMaxRegions = 64;

// Each spoil needs a row here for its name to be found and listed, and a case in
// BuildCompleteFlash for it to take effect.
struct SpoilName {
  FlashSpoil spoil;
  std::string_view name;
};
constexpr SpoilName kFlashSpoils[] = {
    {FlashSpoil::Signature, "signature"},
    {FlashSpoil::RegionPastEnd, "region-past-end"},
    {FlashSpoil::RegionOverlap, "region-overlap"},
};

struct RegionName {
  uint32_t type;
  std::string_view name;
};
constexpr RegionName kRegionNames[] = {
    {kFlashRegionFirmware, "firmware"},       {kFlashRegionBoot, "boot"},
    {kFlashRegionBackup, "backup firmware"},  {kFlashRegionMpb, "manufacturing parameter block"},
    {kFlashRegionConfig1, "configuration 1"}, {kFlashRegionConfig2, "configuration 2"},
};

size_t Align(size_t n) {
  // Integer division rounds up to the next multiple: with 4 KiB alignment 4097 becomes 8192, while
  // 0 and 4096 stay as they are.
  return (n + kFlashAlign - 1) / kFlashAlign * kFlashAlign;
}

}  // namespace

// The view points at literals that live for the whole program, so callers may keep it. Types
// without a row give "unknown", never an empty name.
std::string_view FlashRegionName(uint32_t type) {
  for (const RegionName& r : kRegionNames)
    if (r.type == type) return r.name;
  return "unknown";
}

std::optional<FlashSpoil> FlashSpoilFromName(std::string_view name) {
  for (const SpoilName& s : kFlashSpoils)
    if (s.name == name) return s.spoil;
  return std::nullopt;
}

std::vector<std::string_view> FlashSpoilNames() {
  std::vector<std::string_view> names;
  for (const SpoilName& s : kFlashSpoils)
    names.push_back(s.name);
  return names;
}

// The vector's order becomes the table order, so the backup is the second region and the one
// RegionOverlap moves. Firmware and backup hold identical bytes.
std::vector<FlashRegion> DefaultFlashRegions() {
  const Bytes fw = BuildFirmware(FirmwareParams{});
  BootParams boot;
  BootCoreImage efi, fcode;
  efi.type = CodeType::Efi;
  efi.version = MakeVersion(7, 5, 0, 0);
  fcode.type = CodeType::FCode;
  fcode.version = MakeVersion(1, 0, 7, 0);
  boot.images = {BootCoreImage{}, efi, fcode};
  Bytes mpb(4096, 0);
  // The cast keeps the low byte, giving 3, 8, 13 and so on; the pattern repeats every 256 bytes,
  // so a shifted or misplaced block shows up.
  for (size_t i = 0; i < mpb.size(); ++i)
    mpb[i] = static_cast<uint8_t>(i * 5 + 3);
  return {{kFlashRegionFirmware, fw},
          {kFlashRegionBackup, fw},
          {kFlashRegionBoot, BuildBootImage(boot)},
          {kFlashRegionMpb, mpb}};
}

Bytes BuildCompleteFlash(const FlashParams& params) {
  return BuildCompleteFlash(params, {});
}

// The image is laid out in full first, then the spoils overwrite single table words in list order.
// Region data and file size stay untouched by them.
Bytes BuildCompleteFlash(const FlashParams& params, std::span<const FlashSpoil> spoils) {
  const std::vector<FlashRegion> regions =
      params.regions.empty() ? DefaultFlashRegions() : params.regions;
  // An empty list was replaced by the defaults, so count is at least 1. Regions past the limit are
  // dropped without notice.
  const size_t count = std::min(regions.size(), kMaxRegions);
  // The first region starts on the boundary after the table: four 16-byte entries behind the
  // 16-byte header end at 80, so it starts at 4096.
  size_t off = Align(sizeof(FlashTableHeader) + count * sizeof(FlashTableEntry));
  // The zero fill also supplies each entry's reserved word, which the loop doesn't write.
  Bytes out(off, 0);
  std::vector<size_t> offsets;
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = sizeof(FlashTableHeader) + i * sizeof(FlashTableEntry);
    Put32(out, entry + offsetof(FlashTableEntry, Type), regions[i].type);
    Put32(out, entry + offsetof(FlashTableEntry, Offset), static_cast<uint32_t>(off));
    Put32(out, entry + offsetof(FlashTableEntry, Size),
          static_cast<uint32_t>(regions[i].data.size()));
    offsets.push_back(off);
    // The resize must come before the copy, which needs the space to exist. A 5000-byte region at
    // 4096 ends at 9096, so the file grows to 12288. An empty region adds nothing, and the next
    // one gets the same offset.
    out.resize(Align(off + regions[i].data.size()), 0xFF);  // erased flash between regions
    std::copy(regions[i].data.begin(), regions[i].data.end(),
              out.begin() + static_cast<std::ptrdiff_t>(off));
    off = out.size();
  }
  Put32(out, offsetof(FlashTableHeader, Signature), kFlashSignature);
  Put32(out, offsetof(FlashTableHeader, LayoutVersion), kLayoutVersion);
  Put32(out, offsetof(FlashTableHeader, RegionCount), static_cast<uint32_t>(count));
  // The total is known only once the last region has been padded.
  Put32(out, offsetof(FlashTableHeader, TotalSize), static_cast<uint32_t>(out.size()));
  for (FlashSpoil s : spoils) {
    switch (s) {
      case FlashSpoil::Signature:
        // The XOR flips the lowest bit of the two low bytes, turning 0x4C465354 into 0x4C465255.
        Put32(out, 0, kFlashSignature ^ 0x00000101u);
        break;
      case FlashSpoil::RegionPastEnd:
        if (count > 0) {
          const size_t entry = sizeof(FlashTableHeader) + (count - 1) * sizeof(FlashTableEntry);
          // The last region starts behind the table, so a size equal to the whole file must run
          // past the end, whatever the region really holds.
          Put32(out, entry + offsetof(FlashTableEntry, Size), static_cast<uint32_t>(out.size()));
        }
        break;
      case FlashSpoil::RegionOverlap:
        if (count > 1) {
          const size_t entry = sizeof(FlashTableHeader) + sizeof(FlashTableEntry);
          // With the first region at 4096 the second now claims to start at 4112. The ranges
          // overlap if the first holds more than 16 bytes and the second isn't empty.
          Put32(out, entry + offsetof(FlashTableEntry, Offset),
                static_cast<uint32_t>(offsets[0] + 16));
        }
        break;
    }
  }
  return out;
}

// Findings are collected rather than ending the parse at the first one; only a short header or a
// table entry outside the file stops it early.
FlashInfo ParseFlash(std::span<const uint8_t> b) {
  FlashInfo fi;
  char line[160];
  auto problem = [&fi](std::string text) { fi.problems.push_back(std::move(text)); };
  if (!Inside(b.size(), 0, sizeof(FlashTableHeader))) {
    problem("file is shorter than the 16-byte region table header");
    return fi;
  }
  fi.signatureOk = Get32(b, 0) == kFlashSignature;
  if (!fi.signatureOk) {
    std::snprintf(line, sizeof line, "region table signature is 0x%08X, expected 0x%08X",
                  Get32(b, 0), kFlashSignature);
    problem(line);
  }
  fi.layoutVersion = Get32(b, offsetof(FlashTableHeader, LayoutVersion));
  fi.totalSize = Get32(b, offsetof(FlashTableHeader, TotalSize));
  if (fi.totalSize != b.size()) {
    std::snprintf(line, sizeof line, "table total size %u differs from the file size %zu",
                  fi.totalSize, b.size());
    problem(line);
  }
  const uint32_t count = Get32(b, offsetof(FlashTableHeader, RegionCount));
  if (count > kMaxRegions) {
    std::snprintf(line, sizeof line, "region count %u is more than %zu", count, kMaxRegions);
    problem(line);
  }
  for (uint32_t i = 0; i < count && i < kMaxRegions; ++i) {
    const size_t entry = sizeof(FlashTableHeader) + i * sizeof(FlashTableEntry);
    // Later entries lie further on still, so the loop ends here and keeps the regions read so far.
    if (!Inside(b.size(), entry, sizeof(FlashTableEntry))) {
      std::snprintf(line, sizeof line, "region table entry %u lies outside the file", i);
      problem(line);
      break;
    }
    FlashInfo::Region r;
    r.type = Get32(b, entry + offsetof(FlashTableEntry, Type));
    r.offset = Get32(b, entry + offsetof(FlashTableEntry, Offset));
    r.size = Get32(b, entry + offsetof(FlashTableEntry, Size));
    r.inside = Inside(b.size(), r.offset, r.size);
    if (!r.inside) {
      // The name is copied into a std::string because %s needs a terminated string, which a
      // string_view doesn't promise.
      std::snprintf(line, sizeof line,
                    "region %u (%s) at 0x%08X, %u bytes, runs past the end of the file", i,
                    std::string(FlashRegionName(r.type)).c_str(), r.offset, r.size);
      problem(line);
    }
    const size_t tableEnd = sizeof(FlashTableHeader) + count * sizeof(FlashTableEntry);
    // Empty regions occupy no bytes, so their offset is not held against them.
    if (r.size != 0 && r.offset < tableEnd) {
      std::snprintf(line, sizeof line, "region %u starts inside the region table", i);
      problem(line);
    }
    for (uint32_t j = 0; j < fi.regions.size(); ++j) {
      const FlashInfo::Region& o = fi.regions[j];
      // The ends are computed in 64 bits: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in
      // 32 bits and hide an overlap.
      const uint64_t a0 = r.offset, a1 = uint64_t{r.offset} + r.size, b0 = o.offset,
                     b1 = uint64_t{o.offset} + o.size;
      // Ranges are half-open, so regions that merely touch don't count as overlapping.
      if (r.size != 0 && o.size != 0 && a0 < b1 && b0 < a1) {
        std::snprintf(line, sizeof line, "region %u overlaps region %u", i, j);
        problem(line);
      }
    }
    // Faulty regions are kept too, so an index in this vector equals the table index and j above
    // names the right entry.
    fi.regions.push_back(r);
  }
  return fi;
}

}  // namespace tamsel::image
