// The boundary between the emulated adapter driver and the emulated controller firmware.
//
// The driver side (emulator/driver, emulator/state) owns the state directory, the control
// nodes, the ioctl argument blocks and the driver-level faults. The controller side
// (emulator/controller) answers host-interface messages and keeps everything a controller
// keeps (configuration pages, flash regions, facts) in the adapter's store.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace emu {

// What the driver knows of an adapter: its PCI identity and where it sits.
struct AdapterIdentity {
  std::string node;        // control node path, e.g. "/dev/vorn2ctl"
  uint32_t iocNumber = 0;  // controller number behind that node
  uint16_t vendorId = 0x1000;
  uint16_t deviceId = 0;
  uint8_t revision = 0;
  uint16_t subVendorId = 0;
  uint16_t subDeviceId = 0;
  uint32_t segment = 0;
  uint32_t bus = 0;
  uint8_t device = 0;
  uint8_t function = 0;
  std::string driverVersion;  // text the IOC information request reports
};

// Persistent storage of one adapter. Everything put here is saved in the state directory when
// the traced program ends and is there again on the next run.
class AdapterStore {
 public:
  virtual ~AdapterStore() = default;
  virtual const AdapterIdentity& identity() const = 0;

  // Named binary blobs (flash regions, page copies, ...). blob() returns null when absent.
  virtual const std::vector<uint8_t>* blob(std::string_view name) const = 0;
  // The blob as it is stored, for changing in place (an empty one when absent).
  virtual std::vector<uint8_t>& putBlob(std::string_view name) = 0;
  virtual void eraseBlob(std::string_view name) = 0;
  virtual std::vector<std::string> blobNames(std::string_view prefix) const = 0;

  // The same services for large blobs without handling them whole: a store that keeps blobs
  // elsewhere (the state's files) until they are needed answers these without reading the
  // whole blob in. The defaults go through the calls above.
  //
  // Replaces a blob's bytes by these (the old bytes are never read).
  virtual void replaceBlob(std::string_view name, std::vector<uint8_t>&& bytes) {
    putBlob(name) = std::move(bytes);
  }
  // The blob `to` gets the bytes of `from` (which must exist); a store may share them.
  virtual void copyBlob(std::string_view from, std::string_view to) {
    std::vector<uint8_t> bytes = *blob(from);
    replaceBlob(to, std::move(bytes));
  }
  // The size of a blob, or nothing when absent.
  virtual std::optional<size_t> blobSize(std::string_view name) const {
    const std::vector<uint8_t>* b = blob(name);
    return b ? std::optional<size_t>(b->size()) : std::nullopt;
  }
  // Copies the blob's bytes from offset on into out; the count copied (0 when absent, fewer
  // than out's size at the blob's end, or when the bytes cannot be read).
  virtual size_t readBlob(std::string_view name, size_t offset, std::span<uint8_t> out) const;
  // The blob's bytes when the store holds them in memory already (then as blob() gives them),
  // else null.
  virtual const std::vector<uint8_t>* heldBlob(std::string_view name) const { return blob(name); }
  // Whether the blob exists and holds exactly these bytes.
  virtual bool blobEquals(std::string_view name, std::span<const uint8_t> bytes) const;
  // A mark the controller sets on a blob it has checked (nonzero), kept only until the blob
  // changes and never saved. The defaults keep none.
  virtual void markBlob(std::string_view name, uint32_t mark) {
    (void)name;
    (void)mark;
  }
  virtual uint32_t blobMark(std::string_view name) const {
    (void)name;
    return 0;
  }

  // Named text values (settings, controller-level faults, counters).
  virtual std::optional<std::string> value(std::string_view key) const = 0;
  virtual void setValue(std::string_view key, std::string_view text) = 0;
  virtual void eraseValue(std::string_view key) = 0;
  virtual std::vector<std::string> valueKeys(std::string_view prefix) const = 0;
  // Whether any value's name starts with prefix (the controller asks before it looks for the
  // values of a fault, which a store mostly has none of).
  virtual bool hasValues(std::string_view prefix) const { return !valueKeys(prefix).empty(); }

  // Appends one line to the transcript when the transcript is switched on.
  virtual void transcript(std::string_view line) = 0;
  // Whether the transcript is switched on (a line costly to make need not be made otherwise).
  virtual bool transcribing() const = 0;
};

inline size_t AdapterStore::readBlob(std::string_view name, size_t offset,
                                     std::span<uint8_t> out) const {
  const std::vector<uint8_t>* b = blob(name);
  if (!b || offset >= b->size()) return 0;
  const size_t n = std::min(out.size(), b->size() - offset);
  std::memcpy(out.data(), b->data() + offset, n);
  return n;
}

inline bool AdapterStore::blobEquals(std::string_view name, std::span<const uint8_t> bytes) const {
  const std::vector<uint8_t>* b = blob(name);
  return b && b->size() == bytes.size() &&
         (bytes.empty() || std::memcmp(b->data(), bytes.data(), bytes.size()) == 0);
}

// One command request, as the driver hands it on after checking the argument block.
// Buffers are the driver's own copies; the driver copies them back to the caller.
struct MessageExchange {
  std::span<const uint8_t> request;  // the host-interface message frame
  std::span<const uint8_t> dataOut;  // data sent with the message (may be empty)
  // The driver's buffer dataOut lies in, when the controller may take it over (keep the bytes
  // without copying them); null otherwise.
  std::vector<uint8_t>* dataOutBuffer = nullptr;
  std::span<uint8_t> dataIn;  // room for data returned (may be empty), zero-filled
  size_t maxReply = 0;        // caller's reply buffer size
  size_t maxSense = 0;        // caller's sense buffer size
  uint32_t timeoutSeconds = 0;

  // Filled by the controller:
  std::vector<uint8_t> reply;  // reply frame; the driver copies min(size, maxReply) bytes
  size_t dataInLength = 0;     // bytes of dataIn written
  // Where the driver takes it (takesDataInSource), the controller may name bytes of its own
  // instead of writing dataIn: exactly dataIn's size and alive until the driver has copied
  // them, they go to the caller in dataIn's place.
  bool takesDataInSource = false;
  std::span<const uint8_t> dataInSource;
  std::vector<uint8_t> sense;  // sense data; the driver copies min(size, maxSense) bytes
  int driverErrno = 0;         // non-zero: the driver fails the ioctl with this errno
};

// End devices the controller knows are kept as values, which the driver reads to answer the
// bus/target to device-handle mapping: "device.<hhhh>.bus" and "device.<hhhh>.target", where
// <hhhh> is the device handle as four lower-case hexadecimal digits and the value is a number
// (decimal, or hexadecimal with 0x). The number of such devices is the IOC information's count
// of attached devices.

// Implemented by the controller model (emulator/controller).
void ControllerHandleMessage(AdapterStore& store, MessageExchange& exchange);

// The blobs a program's first requests read of every adapter, for a load to bring in with the
// state (Fleet::load): the running image, whose header answers the IOC facts, and the boot and
// firmware regions, which an adapter search and a listing upload.
std::span<const std::string_view> ControllerStartupBlobs();
// The driver's hard reset of the controller.
void ControllerHardReset(AdapterStore& store);
// Firmware version word the controller runs (reported by the IOC information request).
uint32_t ControllerFirmwareVersion(const AdapterStore& store);
// Fills a new adapter with its default contents. `profile` names a preset ("it", "ir", "empty").
bool ControllerPopulate(AdapterStore& store, std::string_view profile, std::string& error);
// Human-readable description of the controller's state, for `tamsel-emu show`.
std::string ControllerDescribe(const AdapterStore& store);
// Whether the controller reads a value of this name, and the forms of the names it reads
// ("phy.<n>.rate", ...), for `tamsel-emu set`.
bool ControllerKnowsValue(std::string_view key);
std::vector<std::string> ControllerValueForms();

}  // namespace emu
