// Flash regions and the firmware transfer messages: download, upload and toolbox clean, in the
// 2.0 layouts (36-byte download and upload) and the 2.5 layouts (32 bytes) of the newer chips.
#include "controller/flash.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "controller/faults.h"
#include "controller/handlers.h"
#include "controller/model.h"
#include "controller/pages.h"
#include "controller/wire.h"
#include "state/counters.h"

namespace emu::ctl {

namespace {

constexpr size_t kDownloadReplySize = 20;
constexpr size_t kUploadReplySize = 24;
constexpr size_t kToolboxReplySize = 20;
constexpr size_t kToolboxRequestSize = 16;
constexpr uint8_t kMsgFlagLastSegment = 0x01;
// The complete flash image opens with a 16-byte header and one 16-byte entry for each region it
// holds. The regions' data follow, each starting on a multiple of 4096.
constexpr size_t kFlashTableHeader = 16;
constexpr size_t kFlashTableEntry = 16;
constexpr size_t kFlashAlign = 4096;

// Where the fields of the transfer requests lie in each generation.
struct TransferLayout {
  size_t size;         // request bytes
  size_t offsetField;  // image offset
  size_t lengthField;  // image size of this transfer
};
// Both fields lie 4 bytes earlier in the 2.5 layout. A 2.0 request read with that layout would
// have its image offset taken for the length, so the layout must match the chip.
constexpr TransferLayout kLayout20 = {36, 28, 32};
constexpr TransferLayout kLayout25 = {32, 24, 28};

// Toolbox clean flags and what each erases.
constexpr uint32_t kCleanBootServices = 0x80000000;
constexpr uint32_t kCleanPersistManufacturing = 0x40000000;
constexpr uint32_t kCleanOtherPersist = 0x20000000;
constexpr uint32_t kCleanFwCurrent = 0x10000000;
constexpr uint32_t kCleanFwBackup = 0x08000000;
constexpr uint32_t kCleanPellar = 0x02000000;
constexpr uint32_t kCleanInitialization = 0x01000000;
constexpr uint32_t kCleanFlash = 0x00000004;
constexpr uint32_t kCleanSeeprom = 0x00000002;
constexpr uint32_t kCleanNvsram = 0x00000001;
// A request with any bit outside this set is refused whole. Some accepted flags have no row in the
// table below: `kCleanOtherPersist` works on pages, and the SEEPROM and NVSRAM flags erase nothing
// here.
constexpr uint32_t kCleanKnown = kCleanBootServices | kCleanPersistManufacturing |
                                 kCleanOtherPersist | kCleanFwCurrent | kCleanFwBackup |
                                 kCleanPellar | kCleanInitialization | kCleanFlash | kCleanSeeprom |
                                 kCleanNvsram;

// A row that fills all seven places has no 0xFF, so a loop over `regions` must also stop at the
// array's end. Shorter rows need the 0xFF, because the unused places are zero and would be taken
// for image type 0.
struct CleanRegions {
  uint32_t flag;
  uint8_t regions[7];  // image types, 0xFF ends the list
};
// The row for `kCleanFlash` leaves out the manufacturing region, so cleaning the flash keeps the
// board's data unless `kCleanPersistManufacturing` is set too.
constexpr CleanRegions kCleanTable[] = {
    {kCleanBootServices, {kImageBoot, 0xFF}},
    {kCleanPersistManufacturing, {kImageManufacturing, 0xFF}},
    {kCleanFwCurrent, {kImageFirmware, 0xFF}},
    {kCleanFwBackup, {kImageBackup, 0xFF}},
    {kCleanPellar, {kImagePellar, 0xFF}},
    {kCleanInitialization, {kImageConfig1, kImageConfig2, 0xFF}},
    {kCleanFlash,
     {kImageFirmware, kImageBackup, kImageBoot, kImageConfig1, kImageConfig2, kImagePellar,
      kImageCommonBootBlock}},
};

const TransferLayout& LayoutFor(const AdapterStore& store) {
  return IsTesk25Chip(store) ? kLayout25 : kLayout20;
}

// Each image type collects its segments in a blob of its own, so downloads of different types can
// alternate without mixing. `ResetFirmware` finds these blobs by the name's prefix.
std::string PendingBlob(uint8_t type) {
  return "flash.pending." + Hex(type, 2);
}

// Moves the reply out, so it has to be the last thing a handler does with it. Fault answers do not
// go through here, since that would overwrite the status `ApplyFaultStatus` has put in.
void Finish(MessageExchange& ex, std::vector<uint8_t>& reply, uint16_t status) {
  Put16(reply, kReplyStatusOffset, status);
  ex.reply = std::move(reply);
}

// The write faults of a download of `type` that the controller accepts: "lies" acknowledges the
// image and stores nothing; "short" N stores only the image's first N bytes, and the region keeps
// its old bytes (erased bytes, 0xFF, where it had none) from there to the image's end.
struct WriteFault {
  bool lies = false;
  std::optional<uint64_t> shortBytes;
};

WriteFault DownloadWriteFault(const AdapterStore& store, uint8_t type) {
  WriteFault fault;
  char typed[24];
  std::snprintf(typed, sizeof typed, "fault.download.%02x", static_cast<unsigned>(type));
  // The name with the image type comes first, so its "short" count wins over the general one. For
  // "lies" either name is enough. A typed count that does not parse leaves the field empty, and
  // the general one is then tried.
  for (const std::string& base : {std::string(typed), std::string("fault.download")}) {
    if (!fault.lies && ValueNumber(store, base + ".lies", 0) != 0) fault.lies = true;
    if (!fault.shortBytes) {
      if (auto text = store.value(base + ".short")) fault.shortBytes = ParseNumber(*text);
    }
  }
  return fault;
}

bool WritesWhole(const WriteFault& fault, size_t size) {
  return !fault.lies && (!fault.shortBytes || *fault.shortBytes >= size);
}

// The mark a firmware region carries once its image is known to be acceptable.
constexpr uint32_t kMarkAcceptable = 0x4F4B4657;

// Writes `image` into the region of `type` as the write faults allow. True when it was written
// whole.
bool WriteRegion(AdapterStore& store, uint8_t type, std::span<const uint8_t> image,
                 const WriteFault& fault) {
  if (fault.lies) return false;
  if (WritesWhole(fault, image.size())) {
    PutRegion(store, type, image);
    return true;
  }
  std::vector<uint8_t> written = RegionBytes(store, type);
  written.resize(image.size(), 0xFF);
  Count(Counters().inside, static_cast<size_t>(*fault.shortBytes));
  std::copy(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(*fault.shortBytes),
            written.begin());
  PutRegion(store, type, written);
  return false;
}

void NoteWriteFault(AdapterStore& store, const WriteFault& fault) {
  if (fault.lies)
    Note(store, "fault download.lies: acknowledged, nothing written");
  else if (fault.shortBytes)
    Note(store,
         "fault download.short: only " + std::to_string(*fault.shortBytes) + " bytes written");
}

// Stores a downloaded image where its type goes. False when the image is refused. owned, when
// given, holds the image's bytes and may be taken over instead of copied.
bool CommitDownload(AdapterStore& store, uint8_t type, std::span<const uint8_t> image,
                    std::vector<uint8_t>* owned, std::string& why) {
  const WriteFault fault = DownloadWriteFault(store, type);
  if (type == kImageFirmware) {
    if (!FirmwareImageAcceptable(image)) {
      why = "not a valid firmware image";
      return false;
    }
    if (WritesWhole(fault, image.size())) {
      // The firmware region keeps the image's bytes and the backup region shares them.
      const std::string firmware = RegionBlob("firmware");
      std::vector<uint8_t> bytes;
      if (owned && owned->size() == image.size() && owned->data() == image.data()) {
        bytes = std::move(*owned);
      } else {
        Count(Counters().inside, image.size());
        bytes.assign(image.begin(), image.end());
      }
      store.replaceBlob(firmware, std::move(bytes));
      store.markBlob(firmware, kMarkAcceptable);
      store.copyBlob(firmware, RegionBlob("backup"));
      return true;
    }
    const bool whole = WriteRegion(store, kImageFirmware, image, fault);
    const bool backupWhole = WriteRegion(store, kImageBackup, image, fault);
    if (!whole || !backupWhole) NoteWriteFault(store, fault);
    return true;
  }
  if (type == kImageComplete) {
    auto regions = ParseCompleteFlash(image);
    if (!regions) {
      why = "not a valid complete flash image";
      return false;
    }
    for (const RegionInfo& r : kRegions) {
      auto it = std::find_if(regions->begin(), regions->end(),
                             [&](const ParsedRegion& p) { return p.type == r.type; });
      if (it == regions->end())
        EraseRegion(store, r.type);
      else
        PutRegion(store, r.type, it->bytes);
    }
    return true;
  }
  if (!FindRegion(type)) {
    why = "no region of that image type";
    return false;
  }
  if (!WriteRegion(store, type, image, fault)) NoteWriteFault(store, fault);
  return true;
}

}  // namespace

const RegionInfo* FindRegion(uint8_t type) {
  for (const RegionInfo& r : kRegions)
    if (r.type == type) return &r;
  return nullptr;
}

std::vector<uint8_t> RegionBytes(const AdapterStore& store, uint8_t type) {
  if (type == kImageComplete) return BuildCompleteFlash(store);
  const std::vector<uint8_t>* b = nullptr;
  if (type == kImageFwCurrent) {
    b = store.blob(kBlobRunningFirmware);
  } else if (const RegionInfo* r = FindRegion(type)) {
    b = store.blob(RegionBlob(r->name));
  }
  if (b) Count(Counters().inside, b->size());
  return b ? *b : std::vector<uint8_t>{};
}

void PutRegion(AdapterStore& store, uint8_t type, std::span<const uint8_t> bytes) {
  if (const RegionInfo* r = FindRegion(type)) {
    Count(Counters().inside, bytes.size());
    store.replaceBlob(RegionBlob(r->name), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
}

void EraseRegion(AdapterStore& store, uint8_t type) {
  if (const RegionInfo* r = FindRegion(type))
    if (store.blobSize(RegionBlob(r->name))) store.eraseBlob(RegionBlob(r->name));
}

// The result points at the store's own blobs instead of copying them, so it may be used only as
// long as those regions are not changed or erased.
CompleteFlashLayout LayoutCompleteFlash(const AdapterStore& store) {
  CompleteFlashLayout layout;
  std::vector<std::pair<uint8_t, const std::vector<uint8_t>*>> present;
  for (const RegionInfo& r : kRegions) {
    const std::vector<uint8_t>* b = store.blob(RegionBlob(r.name));
    // Regions that are missing or empty get no table entry. When the image is downloaded again,
    // `CommitDownload` erases them for that reason.
    if (b && !b->empty()) present.emplace_back(r.type, b);
  }
  if (present.empty()) return layout;
  size_t offset = kFlashTableHeader + kFlashTableEntry * present.size();
  // Rounds up to the next multiple of 4096: three regions need 16 + 3 * 16 = 64 bytes of table, so
  // the first region starts at 4096.
  offset = (offset + kFlashAlign - 1) / kFlashAlign * kFlashAlign;
  // The table buffer reaches up to the first region, so the padding after its entries is zero. The
  // gaps between regions belong to no buffer and read as the 0xFF that `CopyCompleteFlash` fills
  // in.
  layout.table.assign(offset, 0);
  Put32(layout.table, 0, kCompleteFlashSignature);
  Put32(layout.table, 4, 1);
  Put32(layout.table, 8, static_cast<uint32_t>(present.size()));
  for (size_t i = 0; i < present.size(); ++i) {
    size_t e = kFlashTableHeader + kFlashTableEntry * i;
    const std::vector<uint8_t>& bytes = *present[i].second;
    Put32(layout.table, e, present[i].first);
    Put32(layout.table, e + 4, static_cast<uint32_t>(offset));
    Put32(layout.table, e + 8, static_cast<uint32_t>(bytes.size()));
    layout.regions.emplace_back(offset, &bytes);
    offset += bytes.size();
    // Only a region with another one after it is padded, so the image ends at the last region's
    // last byte. Two regions of 5000 and 100 bytes lie at 4096 and 12288 and give a size of 12388.
    if (i + 1 < present.size()) offset = (offset + kFlashAlign - 1) / kFlashAlign * kFlashAlign;
  }
  // The total size goes into the header only now, because it is known once the last region has
  // been placed.
  Put32(layout.table, 12, static_cast<uint32_t>(offset));
  layout.size = offset;
  return layout;
}

void CopyCompleteFlash(const CompleteFlashLayout& layout, size_t offset, std::span<uint8_t> out) {
  Count(Counters().inside, out.size());
  std::fill(out.begin(), out.end(), 0xFF);
  const size_t end = offset + out.size();
  auto place = [&](size_t at, std::span<const uint8_t> bytes) {
    const size_t from = std::max(at, offset);
    const size_t to = std::min(at + bytes.size(), end);
    if (from < to)
      std::copy(bytes.begin() + (from - at), bytes.begin() + (to - at),
                out.begin() + (from - offset));
  };
  place(0, layout.table);
  for (const auto& [at, bytes] : layout.regions)
    place(at, *bytes);
}

// Uses the same layout and copy steps as an upload in pieces, with a window over the whole image,
// so both ways give the same bytes.
std::vector<uint8_t> BuildCompleteFlash(const AdapterStore& store) {
  const CompleteFlashLayout layout = LayoutCompleteFlash(store);
  std::vector<uint8_t> image(layout.size);
  CopyCompleteFlash(layout, 0, image);
  return image;
}

// Returns views into `image`, so the caller has to keep the image alive while it uses them. One
// bad entry refuses the whole image.
std::optional<std::vector<ParsedRegion>> ParseCompleteFlash(std::span<const uint8_t> image) {
  if (image.size() < kFlashTableHeader || Get32(image, 0) != kCompleteFlashSignature)
    return std::nullopt;
  uint32_t count = Get32(image, 8);
  // The count is limited before the table size is worked out, and the product is formed in
  // `size_t`, so a huge count cannot wrap round to a small size.
  if (count == 0 || count > 64 ||
      kFlashTableHeader + kFlashTableEntry * size_t{count} > image.size())
    return std::nullopt;
  std::vector<ParsedRegion> out;
  for (uint32_t i = 0; i < count; ++i) {
    size_t e = kFlashTableHeader + kFlashTableEntry * size_t{i};
    uint32_t type = Get32(image, e), off = Get32(image, e + 4), size = Get32(image, e + 8);
    // The range test comes before the cast, which would otherwise turn 0x101 into type 0x01 and
    // accept it.
    if (type > 0xFF || !FindRegion(static_cast<uint8_t>(type))) return std::nullopt;
    // Data may not overlap the table. The offset is compared with the image size first, so
    // `image.size() - off` cannot wrap, and an offset and size whose sum overflows 32 bits are
    // still caught.
    if (off < kFlashTableHeader + kFlashTableEntry * size_t{count} || off > image.size() ||
        size > image.size() - off)
      return std::nullopt;
    // A type may appear once only: `CommitDownload` takes the first entry of a type and would
    // silently drop a second.
    for (const ParsedRegion& p : out)
      if (p.type == type) return std::nullopt;
    out.push_back({static_cast<uint8_t>(type), image.subspan(off, size)});
  }
  return out;
}

namespace {

// What a stored image holds, read from the store piece by piece: the header and the extended
// images' headers, never the whole image.
FirmwareInfo StoredFirmware(const AdapterStore& store, std::string_view name) {
  const std::optional<size_t> size = store.blobSize(name);
  if (!size) return {};
  if (const std::vector<uint8_t>* held = store.heldBlob(name))
    return ReadFirmwareImage(*held, store.identity().deviceId, store.identity().revision);
  return ReadFirmwareImage(
      [&](size_t offset, std::span<uint8_t> out) { return store.readBlob(name, offset, out); },
      *size, store.identity().deviceId, store.identity().revision);
}

}  // namespace

FirmwareInfo RunningFirmware(const AdapterStore& store) {
  return StoredFirmware(store, kBlobRunningFirmware);
}

uint32_t RunningFirmwareVersion(const AdapterStore& store) {
  // The header's signatures and version word; the extended images are not needed.
  uint8_t header[kFwHeaderSize];
  const std::optional<size_t> size = store.blobSize(kBlobRunningFirmware);
  if (!size || *size < kFwHeaderSize ||
      store.readBlob(kBlobRunningFirmware, 0, header) != kFwHeaderSize)
    return 0;
  const FirmwareInfo fw = ReadFirmwareImage(header, 0, 0);
  return fw.valid ? fw.fwVersion : 0;
}

FirmwareInfo FlashFirmware(const AdapterStore& store) {
  return StoredFirmware(store, RegionBlob("firmware"));
}

// The sum of the image as little-endian 32-bit words (a last partial word padded with zeros).
uint32_t ImageChecksum(std::span<const uint8_t> image) {
  Count(Counters().scanned, image.size());
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 4 <= image.size(); i += 4) {
    uint32_t word;
    std::memcpy(&word, image.data() + i, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
    sum += word;
  }
  if (i < image.size()) sum += Get32(image, i);
  return sum;
}

bool FirmwareImageAcceptable(std::span<const uint8_t> image) {
  return ReadFirmwareImage(image, 0, 0).valid && ImageChecksum(image) == 0;
}

void ResetFirmware(AdapterStore& store) {
  for (const std::string& name : store.blobNames("flash.pending."))
    store.eraseBlob(name);
  // An image the download checked is not checked again; the running image is compared where it
  // is kept and replaced only when it differs.
  const std::string firmware = RegionBlob("firmware");
  const std::optional<size_t> flashSize = store.blobSize(firmware);
  bool acceptable = false;
  if (flashSize && *flashSize > 0) {
    acceptable = store.blobMark(firmware) == kMarkAcceptable;
    if (!acceptable) {
      const std::vector<uint8_t>* flash = store.blob(firmware);
      acceptable = flash && FirmwareImageAcceptable(*flash);
      if (acceptable) store.markBlob(firmware, kMarkAcceptable);
    }
  }
  if (acceptable) {
    const std::vector<uint8_t>* flash = store.blob(firmware);
    if (!store.blobEquals(kBlobRunningFirmware, *flash))
      store.copyBlob(firmware, kBlobRunningFirmware);
  } else if (store.blobSize(kBlobRunningFirmware)) {
    store.eraseBlob(kBlobRunningFirmware);
  }
  FirmwareInfo fw = RunningFirmware(store);
  SetNumber(store, kValueNvdataPersistent, fw.hasNvdata ? fw.nvdataVersion : 0);
}

// A slow controller: "fault.<kind>.delay" holds the milliseconds (at most 10000) a download or
// upload request of that kind takes before it is answered.
void TransferDelay(const AdapterStore& store, const std::string& typedKind, const char* kind) {
  if (!store.hasValues(kFaultPrefix)) return;
  for (const std::string& k : {typedKind, std::string(kind)}) {
    const uint64_t ms = ValueNumber(store, "fault." + k + ".delay", 0);
    if (ms == 0) continue;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms < 10000 ? ms : 10000));
    return;
  }
}

void HandleFirmwareDownload(AdapterStore& store, MessageExchange& ex) {
  std::span<const uint8_t> rq = ex.request;
  std::vector<uint8_t> reply = NewReply(kDownloadReplySize, kFnFwDownload);
  uint8_t type = Get8(rq, 0);
  Put8(reply, 0, type);
  const TransferLayout& layout = LayoutFor(store);
  if (rq.size() < layout.size) {
    Note(store, "download: request of " + std::to_string(rq.size()) + " bytes");
    return Finish(ex, reply, kStatusInvalidField);
  }
  uint32_t offset = Get32(rq, layout.offsetField);
  uint32_t length = Get32(rq, layout.lengthField);
  bool last = (Get8(rq, 7) & kMsgFlagLastSegment) != 0;
  std::string what =
      "download type " + Hex(type, 2) + " offset " + Hex(offset) + " length " + Hex(length);
  char typedKind[16];
  std::snprintf(typedKind, sizeof typedKind, "download.%02x", static_cast<unsigned>(type));
  TransferDelay(store, typedKind, "download");
  if (auto fault = TakeFault(store, {typedKind, "download"})) {
    ApplyFaultStatus(reply, *fault);
    ex.reply = std::move(reply);
    return;
  }
  if (type != kImageComplete && !FindRegion(type)) {
    Note(store, what + ": no region of that type");
    return Finish(ex, reply, kStatusInvalidField);
  }
  if (length != ex.dataOut.size() || length == 0) {
    Note(store, what + ": data of " + std::to_string(ex.dataOut.size()) + " bytes");
    return Finish(ex, reply, kStatusInvalidField);
  }
  const std::string pendingName = PendingBlob(type);
  const std::vector<uint8_t>* pending = store.blob(pendingName);
  size_t have = pending ? pending->size() : 0;
  if ((offset != 0 && offset != have) || size_t{offset} + length > kMaxRegionSize) {
    Note(store, what + ": offset out of sequence");
    return Finish(ex, reply, kStatusInvalidField);
  }
  if (offset == 0 && last) {
    if (pending) store.eraseBlob(pendingName);
    std::string why;
    if (!CommitDownload(store, type, ex.dataOut, ex.dataOutBuffer, why)) {
      Note(store, what + ": refused, " + why);
      return Finish(ex, reply, kStatusInvalidField);
    }
    Note(store, what + ": stored");
    return Finish(ex, reply, kStatusSuccess);
  }
  std::vector<uint8_t> image = offset == 0 || !pending ? std::vector<uint8_t>{} : *pending;
  Count(Counters().inside, image.size() + ex.dataOut.size());
  image.insert(image.end(), ex.dataOut.begin(), ex.dataOut.end());
  if (!last) {
    store.putBlob(pendingName) = std::move(image);
    Note(store, what + ": segment kept");
    return Finish(ex, reply, kStatusSuccess);
  }
  store.eraseBlob(pendingName);
  std::string why;
  if (!CommitDownload(store, type, image, &image, why)) {
    Note(store, what + ": refused, " + why);
    return Finish(ex, reply, kStatusInvalidField);
  }
  Note(store, what + ": stored");
  Finish(ex, reply, kStatusSuccess);
}

void HandleFirmwareUpload(AdapterStore& store, MessageExchange& ex) {
  std::span<const uint8_t> rq = ex.request;
  std::vector<uint8_t> reply = NewReply(kUploadReplySize, kFnFwUpload);
  uint8_t type = Get8(rq, 0);
  Put8(reply, 0, type);
  const TransferLayout& layout = LayoutFor(store);
  if (rq.size() < layout.size) {
    Note(store, "upload: request of " + std::to_string(rq.size()) + " bytes");
    return Finish(ex, reply, kStatusInvalidField);
  }
  uint32_t offset = Get32(rq, layout.offsetField);
  uint32_t length = Get32(rq, layout.lengthField);
  // The transcript's words for the request, made only when there is a transcript (a listing
  // uploads from every adapter).
  const bool transcribing = store.transcribing();
  std::string what;
  if (transcribing)
    what = "upload type " + Hex(type, 2) + " offset " + Hex(offset) + " length " + Hex(length);
  // A fault may be set for one image type (upload.<TT>) or for every upload (a store that
  // holds no fault is not searched for one: a listing uploads from every adapter).
  const bool faulted = store.hasValues(kFaultPrefix);
  if (faulted) {
    char typedKind[16];
    std::snprintf(typedKind, sizeof typedKind, "upload.%02x", static_cast<unsigned>(type));
    TransferDelay(store, typedKind, "upload");
    if (auto fault = TakeFault(store, {typedKind, "upload"})) {
      ApplyFaultStatus(reply, *fault);
      ex.reply = std::move(reply);
      return;
    }
  }
  if (type != kImageComplete && type != kImageFwCurrent && !FindRegion(type)) {
    Note(store, what + ": no region of that type");
    return Finish(ex, reply, kStatusInvalidField);
  }
  // The complete flash is laid out for each request and only the piece asked for is copied;
  // every other region is read in place.
  // A region the store has not brought in is read piece by piece where it is kept.
  CompleteFlashLayout complete;
  std::string regionName;
  const std::vector<uint8_t>* held = nullptr;
  size_t regionSize = 0;
  if (type == kImageComplete) {
    complete = LayoutCompleteFlash(store);
    regionSize = complete.size;
  } else {
    regionName = type == kImageFwCurrent ? std::string(kBlobRunningFirmware)
                                         : RegionBlob(FindRegion(type)->name);
    // (A store may bring a small region in when asked its size.)
    regionSize = store.blobSize(regionName).value_or(0);
    held = store.heldBlob(regionName);
  }
  Put32(reply, 20, static_cast<uint32_t>(regionSize));
  if (length == 0) {
    if (transcribing) Note(store, what + ": size " + std::to_string(regionSize));
    return Finish(ex, reply, kStatusSuccess);
  }
  // A region that grows between the size query and the pieces: the pieces report it larger.
  if (const uint64_t grow = faulted ? ValueNumber(store, "fault.upload.grow", 0) : 0; grow != 0) {
    Put32(reply, 20, static_cast<uint32_t>(regionSize + grow));
    if (transcribing) what += " (grown by " + std::to_string(grow) + ")";
  }
  if (offset > regionSize || length > regionSize - offset || length > ex.dataIn.size()) {
    Note(store, what + ": outside the region of " + std::to_string(regionSize) + " bytes");
    return Finish(ex, reply, kStatusInvalidField);
  }
  const bool corrupting = faulted && store.value("fault.upload.corrupt.offset").has_value();
  if (type == kImageComplete) {
    CopyCompleteFlash(complete, offset, ex.dataIn.first(length));
  } else if (held && !corrupting && ex.takesDataInSource && length == ex.dataIn.size()) {
    // The driver copies the piece to the caller from where the region lies.
    ex.dataInSource = std::span<const uint8_t>(*held).subspan(offset, length);
  } else if (store.readBlob(regionName, offset, ex.dataIn.first(length)) != length) {
    Note(store, what + ": the region cannot be read");
    return Finish(ex, reply, kStatusInvalidField);
  }
  if (corrupting) ApplyUploadCorruption(store, type, offset, ex.dataIn.first(length));
  ex.dataInLength = length;
  if (transcribing) Note(store, what + ": " + std::to_string(length) + " bytes");
  Finish(ex, reply, kStatusSuccess);
}

void HandleToolbox(AdapterStore& store, MessageExchange& ex) {
  std::span<const uint8_t> rq = ex.request;
  std::vector<uint8_t> reply = NewReply(kToolboxReplySize, kFnToolbox);
  uint8_t tool = Get8(rq, 0);
  Put8(reply, 0, tool);
  // Clean, tool 0, is the only tool handled. A request that is too short gets the same note and
  // status as an unknown tool.
  if (rq.size() < kToolboxRequestSize || tool != 0x00) {
    Note(store, "toolbox: tool " + Hex(tool, 2) + " not supported");
    return Finish(ex, reply, kStatusInvalidField);
  }
  uint32_t flags = Get32(rq, 12);
  std::string what = "toolbox clean flags " + Hex(flags, 8);
  if (auto fault = TakeFault(store, {"clean"})) {
    ApplyFaultStatus(reply, *fault);
    ex.reply = std::move(reply);
    return;
  }
  // Tested before the first erase, so a request that mixes known and unknown flags erases nothing.
  if ((flags & ~kCleanKnown) != 0) {
    Note(store, what + ": unknown flags");
    return Finish(ex, reply, kStatusInvalidField);
  }
  // Flags can be combined, and two of them may name the same region, since `EraseRegion` does
  // nothing for one that is already gone. The running firmware is not a region and stays until
  // `ResetFirmware` finds the flash empty.
  for (const CleanRegions& c : kCleanTable) {
    if ((flags & c.flag) == 0) continue;
    for (uint8_t t : c.regions) {
      if (t == 0xFF) break;
      EraseRegion(store, t);
    }
  }
  // The manufacturing flag works twice: the table above erases its region, and this call erases
  // the persistent manufacturing pages. With false the call takes the other persistent pages.
  if (flags & kCleanPersistManufacturing) ErasePersistentPages(store, true);
  if (flags & kCleanOtherPersist) ErasePersistentPages(store, false);
  Note(store, what + ": erased");
  Finish(ex, reply, kStatusSuccess);
}

}  // namespace emu::ctl
