// The emulated adapter driver: argument checks, the four requests, faults and the transcript.
#include "driver/driver.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "driver/abi.h"
#include "driver/usercopy.h"
#include "state/counters.h"

namespace emu {
namespace {

constexpr std::string_view kNodes[] = {"/dev/vorn2ctl_fd", "/dev/vorn2ctl", "/dev/hpvsactl",
                                       "/dev/vorn3ctl"};

int FromUser(void* local, const void* user, size_t n) {
  return FromCaller(local, reinterpret_cast<uintptr_t>(user), n);
}
int ToUser(void* user, const void* local, size_t n) {
  return ToCaller({{local, reinterpret_cast<uintptr_t>(user), n}});
}

constexpr uint32_t kNoBusTarget = 0xFFFFFFFF;
constexpr uint16_t kNoHandle = 0xFFFF;

// "0x" and at least `digits` upper-case hexadecimal digits.
std::string Hex(unsigned long long v, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%0*llX", digits, v);
  return buf;
}

std::string Outcome(int err, bool fromFault) {
  if (err == 0) return "ok";
  std::string s = ErrnoName(err);
  if (fromFault) s += " (fault)";
  return s;
}

void Transcribe(Fleet& fleet, std::string_view node, const std::string& what, int err,
                bool fromFault, const std::string& after = {}) {
  if (!fleet.transcribing()) return;
  std::string line(node);
  line += ' ';
  line += what;
  line += " -> ";
  line += Outcome(err, fromFault);
  line += after;
  fleet.transcript(line);
}

// A fault of the kind for this adapter, counted; 0 when none fires.
// A signal fault sends its signal to the process first, as a user's interruption would arrive
// just before the request; the request is then served.
int InjectedError(Fleet& fleet, AdapterState* adapter, RequestKind kind) {
  bool changed = false;
  int signal = 0;
  int err = fleet.faults().ioctlError(fleet.indexOf(adapter), kind, changed, &signal);
  if (changed) fleet.markFaultsDirty();
  if (signal != 0) {
    if (fleet.transcribing())
      fleet.transcript("signal " + SignalName(signal) + " to the process (fault)");
    ::kill(::getpid(), signal);
  }
  return err;
}

std::optional<uint64_t> NumberValue(const AdapterStore& store, const std::string& key) {
  auto text = store.value(key);
  if (!text || text->empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text->c_str(), &end, 0);
  if (errno != 0 || end == text->c_str() || *end != '\0') return std::nullopt;
  return static_cast<uint64_t>(v);
}

// End devices: handles that have both a bus and a target value.
struct EndDevice {
  uint16_t handle;
  uint32_t bus;
  uint32_t target;
};

std::vector<EndDevice> EndDevices(const AdapterStore& store) {
  std::vector<EndDevice> devices;
  for (const std::string& key : store.valueKeys("device.")) {
    // "device.hhhh.bus"
    if (key.size() != 15 || key.compare(11, 4, ".bus") != 0) continue;
    std::string hex = key.substr(7, 4);
    char* end = nullptr;
    unsigned long h = std::strtoul(hex.c_str(), &end, 16);
    if (end != hex.c_str() + 4 || h > 0xFFFF) continue;
    auto bus = NumberValue(store, key);
    auto target = NumberValue(store, "device." + hex + ".target");
    if (!bus || !target || *bus > 0xFFFFFFFF || *target > 0xFFFFFFFF) continue;
    devices.push_back(
        {static_cast<uint16_t>(h), static_cast<uint32_t>(*bus), static_cast<uint32_t>(*target)});
  }
  return devices;
}

uint32_t AdapterType(uint16_t deviceId) {
  return deviceId >= 0x0090 && deviceId <= 0x0097 ? 3 : 2;
}

// ---- IOC information --------------------------------------------------------------------------

int IocInformation(Fleet& fleet, std::string_view node, void* arg) {
  abi::IocInfo info;
  if (FromUser(&info, arg, sizeof info) != 0) {
    Transcribe(fleet, node, "info", EFAULT, false);
    return EFAULT;
  }
  // The transcript's words for the request, made only when there is a transcript (an adapter
  // search asks every IOC number).
  const std::string what =
      fleet.transcribing() ? "info ioc=" + std::to_string(info.hdr.iocNumber) : std::string();
  AdapterState* adapter = fleet.find(node, info.hdr.iocNumber);
  if (!adapter) {
    Transcribe(fleet, node, what, ENODEV, false);
    return ENODEV;
  }
  if (int err = InjectedError(fleet, adapter, RequestKind::Info)) {
    Transcribe(fleet, node, what, err, true);
    return err;
  }
  if (info.hdr.maxDataSize != sizeof(abi::IocInfo)) {
    if (fleet.transcribing())
      Transcribe(fleet, node, what + " size=" + std::to_string(info.hdr.maxDataSize), EINVAL,
                 false);
    return EINVAL;
  }
  const AdapterIdentity& id = adapter->identity();
  abi::IocInfo out;
  std::memset(&out, 0, sizeof out);
  out.hdr = info.hdr;
  out.adapterType = AdapterType(id.deviceId);
  out.portNumber = 0;
  out.pciId = id.deviceId;
  out.hwRev = id.revision;
  out.subSystemDevice = id.subDeviceId;
  out.subSystemVendor = id.subVendorId;
  out.numDevices = static_cast<uint32_t>(EndDevices(*adapter).size());
  out.firmwareVersion = ControllerFirmwareVersion(*adapter);
  out.biosVersion = 0;
  std::string version = id.driverVersion.empty() ? kDefaultDriverVersion : id.driverVersion;
  std::memcpy(out.driverVersion, version.data(),
              std::min(version.size(), sizeof out.driverVersion - 1));
  out.hostId = 0;
  out.pciLocation = (id.device & 0x1Fu) | ((id.function & 0x7u) << 5) | (id.bus << 8);
  out.segment = id.segment;
  if (ToUser(arg, &out, sizeof out) != 0) {
    Transcribe(fleet, node, what, EFAULT, false);
    return EFAULT;
  }
  if (fleet.transcribing())
    Transcribe(fleet, node, what, 0, false,
               " device=" + Hex(id.deviceId, 4) + " firmware=" + Hex(out.firmwareVersion, 8));
  return 0;
}

// ---- hard reset -------------------------------------------------------------------------------

int HardReset(Fleet& fleet, std::string_view node, void* arg) {
  abi::HardReset block;
  if (FromUser(&block, arg, sizeof block) != 0) {
    Transcribe(fleet, node, "reset", EFAULT, false);
    return EFAULT;
  }
  std::string what = "reset ioc=" + std::to_string(block.hdr.iocNumber);
  AdapterState* adapter = fleet.find(node, block.hdr.iocNumber);
  if (!adapter) {
    Transcribe(fleet, node, what, ENODEV, false);
    return ENODEV;
  }
  if (int err = InjectedError(fleet, adapter, RequestKind::Reset)) {
    Transcribe(fleet, node, what, err, true);
    return err;
  }
  if (fleet.faults().isDead(fleet.indexOf(adapter))) {
    Transcribe(fleet, node, what + " (controller not answering)", EIO, false);
    return EIO;
  }
  ControllerHardReset(*adapter);
  Transcribe(fleet, node, what, 0, false);
  return 0;
}

// ---- bus/target mapping -----------------------------------------------------------------------

int BusTargetMapping(Fleet& fleet, std::string_view node, void* arg) {
  abi::BusTarget block;
  if (FromUser(&block, arg, sizeof block) != 0) {
    Transcribe(fleet, node, "map", EFAULT, false);
    return EFAULT;
  }
  std::string what = "map ioc=" + std::to_string(block.hdr.iocNumber) +
                     " bus=" + Hex(block.bus, 1) + " target=" + Hex(block.targetId, 1) +
                     " handle=" + Hex(block.devHandle, 4);
  AdapterState* adapter = fleet.find(node, block.hdr.iocNumber);
  if (!adapter) {
    Transcribe(fleet, node, what, ENODEV, false);
    return ENODEV;
  }
  if (int err = InjectedError(fleet, adapter, RequestKind::Map)) {
    Transcribe(fleet, node, what, err, true);
    return err;
  }
  if (block.hdr.maxDataSize != sizeof(abi::BusTarget)) {
    Transcribe(fleet, node, what, EINVAL, false);
    return EINVAL;
  }
  bool toHandle =
      block.bus != kNoBusTarget && block.targetId != kNoBusTarget && block.devHandle == kNoHandle;
  bool toBusTarget =
      block.bus == kNoBusTarget && block.targetId == kNoBusTarget && block.devHandle != kNoHandle;
  if (!toHandle && !toBusTarget) {
    Transcribe(fleet, node, what, EINVAL, false);
    return EINVAL;
  }
  // A device the controller does not know keeps the "none" values on the side asked for.
  for (const EndDevice& d : EndDevices(*adapter)) {
    if (toHandle && d.bus == block.bus && d.target == block.targetId) {
      block.devHandle = d.handle;
      break;
    }
    if (toBusTarget && d.handle == block.devHandle) {
      block.bus = d.bus;
      block.targetId = d.target;
      break;
    }
  }
  if (ToUser(arg, &block, sizeof block) != 0) {
    Transcribe(fleet, node, what, EFAULT, false);
    return EFAULT;
  }
  Transcribe(fleet, node, what, 0, false,
             " bus=" + Hex(block.bus, 1) + " target=" + Hex(block.targetId, 1) +
                 " handle=" + Hex(block.devHandle, 4));
  return 0;
}

}  // namespace

// ---- command ----------------------------------------------------------------------------------

namespace {

// The sizes and pointers of a command block as the transcript names them.
template <typename Block>
std::string CommandFields(const Block& block) {
  const uint32_t sgl = block.dataSgeOffset;
  std::string fields =
      " msg=" + std::to_string(static_cast<uint64_t>(sgl) * 4) + " sgl=" + std::to_string(sgl) +
      " timeout=" + std::to_string(block.timeout) +
      " reply=" + std::to_string(block.maxReplyBytes) + " in=" + std::to_string(block.dataInSize) +
      " out=" + std::to_string(block.dataOutSize) + " sense=" + std::to_string(block.maxSenseBytes);
  std::string nulls;
  auto noteNull = [&](uint64_t addr, const char* name) {
    if (addr != 0) return;
    if (!nulls.empty()) nulls += ',';
    nulls += name;
  };
  noteNull(block.replyFrameBufPtr, "reply");
  noteNull(block.dataInBufPtr, "in");
  noteNull(block.dataOutBufPtr, "out");
  noteNull(block.senseDataPtr, "sense");
  return fields + " null=" + (nulls.empty() ? std::string("-") : nulls);
}

// What the driver answers a block of the right layout before it reads the message: EINVAL for
// a message length or a buffer size it does not take, EFAULT for a buffer with a size but no
// address; 0 for a well-formed block.
template <typename Block>
int CheckCommandBlock(const Block& block) {
  const uint32_t sgl = block.dataSgeOffset;
  if (sgl == 0 || sgl > abi::kMaxMessageBytes / 4) return EINVAL;
  if (block.maxReplyBytes > abi::kMaxTransferBytes || block.dataInSize > abi::kMaxTransferBytes ||
      block.dataOutSize > abi::kMaxTransferBytes || block.maxSenseBytes > abi::kMaxTransferBytes)
    return EINVAL;
  if ((block.maxReplyBytes != 0 && block.replyFrameBufPtr == 0) ||
      (block.dataInSize != 0 && block.dataInBufPtr == 0) ||
      (block.dataOutSize != 0 && block.dataOutBufPtr == 0) ||
      (block.maxSenseBytes != 0 && block.senseDataPtr == 0))
    return EFAULT;
  return 0;
}

// The message exchange itself: the data-out bytes from the caller, the controller's handling,
// and the reply, data-in and sense bytes back into the caller's buffers. what names the request
// in the transcript.
template <typename Block>
int ExchangeCommand(Fleet& fleet, std::string_view node, AdapterState& adapter, const Block& block,
                    const std::vector<uint8_t>& frame, const std::string& what) {
  std::vector<uint8_t> dataOut;
  MakeRoom(dataOut, block.dataOutSize);
  if (FromCaller(dataOut.data(), block.dataOutBufPtr, dataOut.size()) != 0) {
    Transcribe(fleet, node, what, EFAULT, false);
    return EFAULT;
  }
  std::vector<uint8_t> dataIn(block.dataInSize, 0);

  MessageExchange ex;
  ex.request = frame;
  ex.dataOut = dataOut;
  ex.dataOutBuffer = &dataOut;
  ex.takesDataInSource = true;
  ex.dataIn = dataIn;
  ex.maxReply = block.maxReplyBytes;
  ex.maxSense = block.maxSenseBytes;
  ex.timeoutSeconds = block.timeout;
  ControllerHandleMessage(adapter, ex);

  if (ex.driverErrno != 0) {
    Transcribe(fleet, node, what, ex.driverErrno, false);
    return ex.driverErrno;
  }
  size_t replyBytes = std::min<size_t>(ex.reply.size(), block.maxReplyBytes);
  size_t senseBytes = std::min<size_t>(ex.sense.size(), block.maxSenseBytes);
  // The controller's own bytes go to the caller straight from where they lie.
  const uint8_t* dataInBytes =
      ex.dataInSource.size() == dataIn.size() ? ex.dataInSource.data() : dataIn.data();
  if (ToCaller({{ex.reply.data(), block.replyFrameBufPtr, replyBytes},
                {dataInBytes, block.dataInBufPtr, dataIn.size()},
                {ex.sense.data(), block.senseDataPtr, senseBytes}}) != 0) {
    Transcribe(fleet, node, what, EFAULT, false);
    return EFAULT;
  }

  if (fleet.transcribing()) {
    std::string status = "-";
    if (ex.reply.size() >= 16) {
      unsigned st = ex.reply[14] | (ex.reply[15] << 8);
      status = Hex(st, 4);
    }
    Transcribe(fleet, node, what, 0, false,
               " status=" + status + " replied=" + std::to_string(ex.reply.size()) +
                   " data-in=" + std::to_string(std::min(ex.dataInLength, dataIn.size())));
  }
  return 0;
}

}  // namespace

namespace detail {

template <typename Block>
int Command(Fleet& fleet, std::string_view node, void* arg) {
  constexpr size_t kFixed = offsetof(Block, frame);
  // Everything before the frame, and as much as the longest frame after it in the same copy
  // when the caller's memory goes on that far (the frame's own length is known only from the
  // fixed part); otherwise the frame is copied on its own below.
  uint8_t head[kFixed + abi::kMaxMessageBytes];
  const bool headHasFrame =
      FromCaller(head, reinterpret_cast<uintptr_t>(arg), sizeof head, true) == 0;
  Block block;
  std::memset(&block, 0, sizeof block);
  if (headHasFrame) {
    std::memcpy(&block, head, kFixed);
  } else if (FromUser(&block, arg, kFixed) != 0) {
    Transcribe(fleet, node, "command", EFAULT, false);
    return EFAULT;
  }
  // The transcript's words for the request, made only when there is a transcript.
  const bool transcribing = fleet.transcribing();
  std::string what, fields;
  if (transcribing) {
    what = "command ioc=" + std::to_string(block.hdr.iocNumber);
    fields = CommandFields(block);
  }
  auto fail = [&](const std::string& text, int err, bool fromFault = false) {
    Transcribe(fleet, node, text, err, fromFault);
    return err;
  };

  AdapterState* adapter = fleet.find(node, block.hdr.iocNumber);
  if (!adapter) return fail(what + fields, ENODEV);
  if (int err = InjectedError(fleet, adapter, RequestKind::Command))
    return fail(what + fields, err, true);
  // The block's own size field says which layout the caller built.
  if (block.hdr.maxDataSize != sizeof(Block))
    return fail(what + " size=" + std::to_string(block.hdr.maxDataSize) + fields, EINVAL);
  if (int err = CheckCommandBlock(block)) return fail(what + fields, err);
  const size_t msgBytes = static_cast<size_t>(block.dataSgeOffset) * 4;
  std::vector<uint8_t> frame(msgBytes);
  if (headHasFrame)
    std::memcpy(frame.data(), head + kFixed, msgBytes);
  else if (FromUser(frame.data(), static_cast<const uint8_t*>(arg) + kFixed, msgBytes) != 0)
    return fail(what + fields, EFAULT);
  if (transcribing) what += " function=" + Hex(frame[3], 2);
  if (fleet.faults().isDead(fleet.indexOf(adapter)))
    return fail(what + fields + " (controller not answering)", ETIMEDOUT);
  return ExchangeCommand(fleet, node, *adapter, block, frame, what + fields);
}

// The 32-bit layout is compiled here too, so both stay correct whichever one this build speaks.
template int Command<abi::Command32>(Fleet&, std::string_view, void*);
template int Command<abi::Command64>(Fleet&, std::string_view, void*);

}  // namespace detail

bool IsControlNode(std::string_view path) {
  for (auto n : kNodes)
    if (n == path) return true;
  return false;
}

int DriverOpen(Fleet& fleet, std::string_view node) {
  if (int err = fleet.faults().openError(node)) {
    fleet.transcript(std::string(node) + " open -> " + Outcome(err, true));
    return err;
  }
  if (!fleet.usesNode(node)) return ENOENT;
  return 0;
}

int DriverIoctl(Fleet& fleet, std::string_view node, unsigned long request, void* arg) {
  if (abi::CodeType(request) != abi::kType) {
    fleet.transcript(std::string(node) + " request=" + Hex(request, 8) + " -> ENOTTY");
    return ENOTTY;
  }
  if (request == abi::kCodeIocInfo || request == abi::kCodeHardReset ||
      request == abi::kCodeBusTarget || request == abi::kCodeCommand) {
    if (arg == nullptr) {
      fleet.transcript(std::string(node) + " request=" + Hex(request, 8) + " -> EFAULT");
      return EFAULT;
    }
  }
  switch (request) {
    case abi::kCodeIocInfo:
      return IocInformation(fleet, node, arg);
    case abi::kCodeHardReset:
      return HardReset(fleet, node, arg);
    case abi::kCodeBusTarget:
      return BusTargetMapping(fleet, node, arg);
    case abi::kCodeCommand:
      return detail::Command<abi::CommandNative>(fleet, node, arg);
    default:
      break;
  }
  fleet.transcript(std::string(node) + " request=" + Hex(request, 8) + " -> EINVAL");
  return EINVAL;
}

}  // namespace emu
