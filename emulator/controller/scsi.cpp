// SCSI I/O to the end devices and RAID volumes the host sees, and the RAID pass-through to the
// physical disks inside the volumes: INQUIRY (standard data and the VPD pages 0x00, 0x80, 0x83,
// 0xB1), READ CAPACITY (10) and (16), TEST UNIT READY; everything else ends in CHECK CONDITION
// with ILLEGAL REQUEST sense data.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "controller/faults.h"
#include "controller/flash.h"
#include "controller/handlers.h"
#include "controller/model.h"
#include "controller/wire.h"

namespace emu::ctl {

namespace {

constexpr size_t kScsiRequestSize = 96;
constexpr size_t kScsiReplySize = 48;
constexpr size_t kReqDataLength = 28;
constexpr size_t kReqCdbLength = 36;
constexpr size_t kReqLun = 52;
constexpr size_t kReqControl = 60;
constexpr size_t kReqCdb = 64;
constexpr size_t kMaxCdb = 32;
constexpr size_t kReplyScsiStatus = 12;
constexpr size_t kReplyScsiState = 13;
constexpr size_t kReplyTransferCount = 20;
constexpr size_t kReplySenseCount = 24;
constexpr uint32_t kControlWrite = 0x01000000;
constexpr uint32_t kControlRead = 0x02000000;

constexpr uint8_t kScsiGood = 0x00;
constexpr uint8_t kScsiCheckCondition = 0x02;
constexpr uint8_t kStateAutosenseValid = 0x01;
constexpr uint8_t kSenseIllegalRequest = 0x05;
constexpr uint8_t kSenseUnitAttention = 0x06;
constexpr uint8_t kAscPowerOnReset = 0x29;
constexpr uint8_t kAscInvalidOpcode = 0x20;
constexpr uint8_t kAscInvalidField = 0x24;
constexpr uint8_t kAscLunNotSupported = 0x25;

// One SCSI target: an end device (or physical disk) or a RAID volume.
struct Target {
  std::string vendor, product, revision, serial;
  uint8_t peripheralType = 0;
  uint64_t maxLba = 0;
  uint32_t blockSize = 512;
  uint64_t naa = 0;
  bool hasB1 = false;
  uint16_t rotation = 0;
  uint8_t formFactor = 0;
};

Target DeviceTarget(const AdapterStore& store, uint16_t h) {
  Target t;
  t.vendor = ValueText(store, DeviceKey(h, "vendor"), "ZANDRI");
  t.product = ValueText(store, DeviceKey(h, "product"), "SAS DISK");
  t.revision = ValueText(store, DeviceKey(h, "revision"), "0001");
  t.serial = ValueText(store, DeviceKey(h, "serial"));
  t.peripheralType = static_cast<uint8_t>(ValueNumber(store, DeviceKey(h, "type"), 0) & 0x1F);
  t.maxLba = ValueNumber(store, DeviceKey(h, "max_lba"), 0);
  t.blockSize = static_cast<uint32_t>(ValueNumber(store, DeviceKey(h, "block_size"), 512));
  t.naa =
      ValueNumber(store, DeviceKey(h, "naa"), ValueNumber(store, DeviceKey(h, "sas_address"), 0));
  if (auto rate = store.value(DeviceKey(h, "rotation"))) {
    t.hasB1 = true;
    t.rotation = static_cast<uint16_t>(ParseNumber(*rate).value_or(0));
    t.formFactor = static_cast<uint8_t>(ValueNumber(store, DeviceKey(h, "form_factor"), 0) & 0x0F);
  }
  return t;
}

Target VolumeTarget(const AdapterStore& store, uint16_t v) {
  Target t;
  t.vendor = "ZANDRI";
  t.product = "Logical Volume";
  t.revision = "3000";
  t.maxLba = ValueNumber(store, VolumeKey(v, "max_lba"), 0);
  t.blockSize = static_cast<uint32_t>(ValueNumber(store, VolumeKey(v, "block_size"), 512));
  t.naa = ValueNumber(store, VolumeKey(v, "wwid"), 0);
  return t;
}

bool IsRaidMember(const AdapterStore& store, uint16_t h) {
  for (uint8_t d : PhysDiskNumbers(store))
    if (ValueNumber(store, PhysDiskKey(d, "handle"), 0xFFFF) == h) return true;
  return false;
}

bool Contains(const std::vector<uint16_t>& list, uint16_t v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

struct Outcome {
  uint8_t scsiStatus = kScsiGood;
  std::vector<uint8_t> data;   // data the command returns
  std::vector<uint8_t> sense;  // fixed-format sense data on CHECK CONDITION
};

Outcome Check(uint8_t key, uint8_t asc) {
  Outcome o;
  o.scsiStatus = kScsiCheckCondition;
  o.sense.assign(18, 0);
  o.sense[0] = 0x70;
  o.sense[2] = key;
  o.sense[7] = 10;
  o.sense[12] = asc;
  return o;
}

std::vector<uint8_t> StandardInquiry(const Target& t) {
  std::vector<uint8_t> d(96, 0);
  d[0] = t.peripheralType;
  d[2] = 0x06;
  d[3] = 0x02;
  d[4] = static_cast<uint8_t>(d.size() - 5);
  d[7] = 0x02;  // command queueing
  PutText(d, 8, 8, t.vendor);
  PutText(d, 16, 16, t.product);
  PutText(d, 32, 4, t.revision);
  for (size_t i = 8; i < 36; ++i)
    if (d[i] == 0) d[i] = ' ';
  return d;
}

std::vector<uint8_t> VpdPage(const Target& t, uint8_t page, bool& ok) {
  ok = true;
  std::vector<uint8_t> d(4, 0);
  d[0] = t.peripheralType;
  d[1] = page;
  switch (page) {
    case 0x00:
      d.insert(d.end(), {0x00, 0x80, 0x83});
      if (t.hasB1) d.push_back(0xB1);
      break;
    case 0x80:
      // Byte by byte: g++ 12 at -O2 misjudges a range insert from a string here.
      for (char c : t.serial)
        d.push_back(static_cast<uint8_t>(c));
      break;
    case 0x83: {
      // NAA designator (binary), then a T10 vendor identification (ASCII), both of the unit.
      d.insert(d.end(), {0x01, 0x03, 0x00, 0x08});
      d.resize(d.size() + 8);
      PutBe64(d, d.size() - 8, t.naa);
      std::string t10 = t.vendor;
      t10.resize(8, ' ');
      t10 += t.product + t.serial;
      if (t10.size() > 60) t10.resize(60);
      d.insert(d.end(), {0x02, 0x01, 0x00, static_cast<uint8_t>(t10.size())});
      d.insert(d.end(), t10.begin(), t10.end());
      break;
    }
    case 0xB1:
      if (!t.hasB1) {
        ok = false;
        return {};
      }
      d.resize(64, 0);
      PutBe16(d, 4, t.rotation);
      d[7] = t.formFactor;
      break;
    default:
      ok = false;
      return {};
  }
  PutBe16(d, 2, static_cast<uint16_t>(d.size() - 4));
  return d;
}

Outcome Execute(const Target& t, std::span<const uint8_t> cdb, uint8_t lun) {
  if (cdb.empty()) return Check(kSenseIllegalRequest, kAscInvalidOpcode);
  uint8_t op = cdb[0];
  if (lun != 0 && op != 0x12) return Check(kSenseIllegalRequest, kAscLunNotSupported);
  Outcome o;
  switch (op) {
    case 0x00:  // TEST UNIT READY
      return o;
    case 0x12: {  // INQUIRY
      if (cdb.size() < 6) return Check(kSenseIllegalRequest, kAscInvalidField);
      size_t alloc = GetBe16(cdb, 3);
      if (cdb[1] & 0x01) {
        bool ok = false;
        o.data = VpdPage(t, cdb[2], ok);
        if (!ok) return Check(kSenseIllegalRequest, kAscInvalidField);
      } else {
        if (cdb[2] != 0) return Check(kSenseIllegalRequest, kAscInvalidField);
        o.data = StandardInquiry(t);
        if (lun != 0) o.data[0] = 0x7F;
      }
      if (o.data.size() > alloc) o.data.resize(alloc);
      return o;
    }
    case 0x25: {  // READ CAPACITY (10)
      if (cdb.size() < 10) return Check(kSenseIllegalRequest, kAscInvalidField);
      o.data.assign(8, 0);
      PutBe32(o.data, 0, t.maxLba > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(t.maxLba));
      PutBe32(o.data, 4, t.blockSize);
      return o;
    }
    case 0x9E: {  // SERVICE ACTION IN (16)
      if (cdb.size() < 16 || (cdb[1] & 0x1F) != 0x10)
        return Check(kSenseIllegalRequest, kAscInvalidField);
      size_t alloc =
          (size_t{cdb[10]} << 24) | (size_t{cdb[11]} << 16) | (size_t{cdb[12]} << 8) | cdb[13];
      o.data.assign(32, 0);
      PutBe64(o.data, 0, t.maxLba);
      PutBe32(o.data, 8, t.blockSize);
      if (o.data.size() > alloc) o.data.resize(alloc);
      return o;
    }
    default:
      return Check(kSenseIllegalRequest, kAscInvalidOpcode);
  }
}

// The fields of a SCSI I/O request that decide its outcome.
struct ScsiRequest {
  bool raid = false;  // a RAID pass-through request to a physical disk
  uint16_t handle = 0;
  uint8_t disk = 0;  // the physical disk number of a RAID pass-through request
  uint8_t lun = 0;
  std::span<const uint8_t> cdb;
  uint32_t dataLength = 0;
  uint32_t control = 0;
};

// The fields of a request of at least kScsiRequestSize bytes.
ScsiRequest ReadScsiRequest(std::span<const uint8_t> rq) {
  ScsiRequest r;
  r.raid = Get8(rq, 3) == kFnRaidScsiIo;
  r.handle = Get16(rq, 0);
  r.disk = Get8(rq, 2);
  r.lun = Get8(rq, kReqLun);
  r.cdb = rq.subspan(kReqCdb, std::min<size_t>(Get16(rq, kReqCdbLength) & 0xFF, kMaxCdb));
  r.dataLength = Get32(rq, kReqDataLength);
  r.control = Get32(rq, kReqControl);
  return r;
}

// The request as the notes name it.
std::string ScsiNote(const ScsiRequest& r, std::span<const uint8_t> dataOut) {
  std::string what = std::string(r.raid ? "raid scsi" : "scsi") + " handle " + Hex(r.handle, 4) +
                     " cdb " + (r.cdb.empty() ? std::string("-") : Hex(r.cdb[0], 2)) + "/" +
                     std::to_string(r.cdb.size()) + " control " + Hex(r.control, 8) + " length " +
                     std::to_string(r.dataLength);
  if ((r.control & kControlWrite) && !dataOut.empty()) {
    // The first bytes the host sent, so a test can see what reached the device.
    what += " data ";
    for (size_t i = 0; i < dataOut.size() && i < 8; ++i)
      what += Hex(dataOut[i], 2).substr(2);
  }
  return what;
}

// The device the request addresses: a physical disk of a volume (RAID pass-through, IR firmware
// only), an end device that is no volume's member, or a volume (IR firmware only).
std::optional<Target> AddressedTarget(const AdapterStore& store, const ScsiRequest& r) {
  FirmwareInfo fw = RunningFirmware(store);
  bool ir = fw.valid && fw.isIr();
  std::vector<uint16_t> devices = DeviceHandles(store);
  if (r.raid) {
    std::vector<uint8_t> disks = PhysDiskNumbers(store);
    if (ir && std::find(disks.begin(), disks.end(), r.disk) != disks.end() &&
        ValueNumber(store, PhysDiskKey(r.disk, "handle"), 0xFFFF) == r.handle &&
        Contains(devices, r.handle))
      return DeviceTarget(store, r.handle);
  } else if (Contains(devices, r.handle) && !(ir && IsRaidMember(store, r.handle))) {
    return DeviceTarget(store, r.handle);
  } else if (ir && Contains(VolumeHandles(store), r.handle)) {
    return VolumeTarget(store, r.handle);
  }
  return std::nullopt;
}

// Whether the device refuses this command: its "refuse" value lists CDB beginnings in
// hexadecimal, separated by commas ("25" for READ CAPACITY (10), "120100" for the list of VPD
// pages, "1201b1" for VPD page 0xB1).
bool Refused(const AdapterStore& store, uint16_t handle, std::span<const uint8_t> cdb) {
  const std::string list = ValueText(store, DeviceKey(handle, "refuse"));
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(start, end - start);
    start = end + 1;
    if (item.rfind("0x", 0) == 0 || item.rfind("0X", 0) == 0) item.erase(0, 2);
    if (item.empty() || item.size() % 2 != 0 || item.size() / 2 > cdb.size()) continue;
    bool match = true;
    for (size_t i = 0; match && i < item.size() / 2; ++i) {
      const unsigned long byte = std::strtoul(item.substr(2 * i, 2).c_str(), nullptr, 16);
      match = byte == cdb[i];
    }
    if (match) return true;
  }
  return false;
}

// The command's outcome. A device with pending unit attentions answers each command with one
// until they are used up; a command the device is set to refuse ends in CHECK CONDITION; no
// command here takes data from the host.
Outcome RunScsiCommand(AdapterStore& store, const Target& target, const ScsiRequest& r) {
  std::string attentionKey = DeviceKey(r.handle, "unit_attention");
  uint64_t attentions = ValueNumber(store, attentionKey, 0);
  Outcome o;
  if (attentions > 0) {
    SetNumber(store, attentionKey, attentions - 1);
    o = Check(kSenseUnitAttention, kAscPowerOnReset);
  } else if (Refused(store, r.handle, r.cdb)) {
    o = Check(kSenseIllegalRequest, kAscInvalidField);
  } else {
    o = Execute(target, r.cdb, r.lun);
  }
  if ((r.control & kControlWrite) && o.scsiStatus == kScsiGood && !o.data.empty())
    o = Check(kSenseIllegalRequest, kAscInvalidField);
  return o;
}

}  // namespace

void HandleScsiIo(AdapterStore& store, MessageExchange& ex) {
  std::span<const uint8_t> rq = ex.request;
  std::vector<uint8_t> reply = NewReply(kScsiReplySize, Get8(rq, 3));
  Put16(reply, 0, Get16(rq, 0));
  auto finish = [&](uint16_t status) {
    Put16(reply, kReplyStatusOffset, status);
    ex.reply = std::move(reply);
  };
  if (rq.size() < kScsiRequestSize) {
    Note(store, "scsi: request of " + std::to_string(rq.size()) + " bytes");
    return finish(kStatusInvalidField);
  }
  const ScsiRequest r = ReadScsiRequest(rq);
  const std::string what = ScsiNote(r, ex.dataOut);
  if (auto fault = TakeFault(store, {r.raid ? "raidscsi" : "scsi"})) {
    ApplyFaultStatus(reply, *fault);
    ex.reply = std::move(reply);
    return;
  }
  const std::optional<Target> target = AddressedTarget(store, r);
  if (!target) {
    Note(store, what + ": no such device");
    return finish(kStatusScsiDeviceNotThere);
  }
  const Outcome o = RunScsiCommand(store, *target, r);
  Put8(reply, kReplyScsiStatus, o.scsiStatus);
  if (o.scsiStatus == kScsiCheckCondition) {
    ex.sense = o.sense;
    Put8(reply, kReplyScsiState, kStateAutosenseValid);
    Put32(reply, kReplySenseCount, static_cast<uint32_t>(o.sense.size()));
    Note(store, what + ": check condition, sense key " + Hex(o.sense[2], 2) + " asc " +
                    Hex(o.sense[12], 2));
    return finish(kStatusSuccess);
  }
  size_t room = (r.control & kControlRead) ? std::min<size_t>(r.dataLength, ex.dataIn.size()) : 0;
  size_t n = std::min(o.data.size(), room);
  std::copy_n(o.data.begin(), n, ex.dataIn.begin());
  ex.dataInLength = n;
  Put32(reply, kReplyTransferCount, static_cast<uint32_t>(n));
  Note(store, what + ": good, " + std::to_string(n) + " bytes");
  finish(n < r.dataLength ? kStatusScsiDataUnderrun : kStatusSuccess);
}

}  // namespace emu::ctl
