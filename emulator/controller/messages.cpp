// The controller's message entry: dispatch by function, the IOC facts and port facts replies,
// the hard reset and the firmware version the driver reports.
#include <string>

#include "controller/faults.h"
#include "controller/flash.h"
#include "controller/handlers.h"
#include "controller/model.h"
#include "controller/pages.h"
#include "controller/wire.h"
#include "driver/controller_api.h"

namespace emu {

namespace {

using namespace emu::ctl;

// IOC facts reply, 64 bytes.
constexpr size_t kFactsReplySize = 64;
// Byte offsets into the reply. They carry no width, so the Put8, Put16 or Put32 used in IocFacts
// has to match the size of the field.
constexpr size_t kFactsMsgVersion = 0;
constexpr size_t kFactsIocNumber = 6;
constexpr size_t kFactsMaxChainDepth = 20;
constexpr size_t kFactsWhoInit = 21;
constexpr size_t kFactsNumberOfPorts = 22;
constexpr size_t kFactsRequestCredit = 24;
constexpr size_t kFactsProductId = 26;
constexpr size_t kFactsCapabilities = 28;
constexpr size_t kFactsFwVersion = 32;
constexpr size_t kFactsRequestFrameSize = 36;
constexpr size_t kFactsMaxTargets = 42;
constexpr size_t kFactsProtocolFlags = 48;
constexpr size_t kFactsMaxVolumes = 55;
constexpr size_t kFactsMaxDevHandle = 56;

// Port facts reply, 28 bytes.
constexpr size_t kPortFactsReplySize = 28;
constexpr size_t kPortFactsPortNumber = 6;
constexpr size_t kPortFactsPortType = 21;
constexpr size_t kPortFactsMaxPosted = 22;
constexpr uint8_t kPortTypeSas = 0x30;
constexpr uint8_t kNumberOfPorts = 1;

// Packs major and minor into one word: 0x02050000 gives 0x0205, and the low 16 bits are dropped.
// Without a valid header, or with a major below 2, the chip's device ID decides instead.
uint16_t MessageVersion(const AdapterStore& store, const FirmwareInfo& fw) {
  unsigned major = fw.teskVersion >> 24, minor = (fw.teskVersion >> 16) & 0xFF;
  if (fw.valid && major >= 2) return static_cast<uint16_t>((major << 8) | minor);
  return IsTesk25Chip(store) ? 0x0205 : 0x0200;
}

void IocFacts(AdapterStore& store, MessageExchange& ex) {
  std::vector<uint8_t> reply = NewReply(kFactsReplySize, kFnIocFacts);
  if (auto fault = TakeFault(store, {"facts"})) {
    ApplyFaultStatus(reply, *fault);
    ex.reply = std::move(reply);
    return;
  }
  FirmwareInfo fw = RunningFirmware(store);
  uint32_t capabilities = fw.capabilities & ~kCapabilityIntegratedRaid;
  if (fw.valid && fw.isIr()) capabilities |= kCapabilityIntegratedRaid;
  Put16(reply, kFactsMsgVersion, MessageVersion(store, fw));
  Put8(reply, kFactsIocNumber, static_cast<uint8_t>(store.identity().iocNumber));
  Put8(reply, kFactsMaxChainDepth, 128);
  Put8(reply, kFactsWhoInit, 0x04);
  Put8(reply, kFactsNumberOfPorts, kNumberOfPorts);
  Put16(reply, kFactsRequestCredit, 1024);
  Put16(reply, kFactsProductId, fw.valid ? fw.productId : 0);
  Put32(reply, kFactsCapabilities, fw.valid ? capabilities : 0);
  Put32(reply, kFactsFwVersion, fw.valid ? fw.fwVersion : 0);
  Put16(reply, kFactsRequestFrameSize, 32);
  Put16(reply, kFactsMaxTargets, 256);
  Put16(reply, kFactsProtocolFlags, 0x0003);
  Put8(reply, kFactsMaxVolumes, fw.valid && fw.isIr() ? 2 : 0);
  Put16(reply, kFactsMaxDevHandle, 0x0200);
  if (store.transcribing())
    Note(store, "ioc facts: firmware " + FirmwareVersionText(fw.valid ? fw.fwVersion : 0) +
                    " product " + Hex(fw.valid ? fw.productId : 0, 4));
  ex.reply = std::move(reply);
}

void PortFacts(AdapterStore& store, MessageExchange& ex) {
  std::vector<uint8_t> reply = NewReply(kPortFactsReplySize, kFnPortFacts);
  uint8_t port = Get8(ex.request, 6);
  // Written before both early returns, so a failed reply also carries the port that was asked for.
  Put8(reply, kPortFactsPortNumber, port);
  if (auto fault = TakeFault(store, {"portfacts"})) {
    ApplyFaultStatus(reply, *fault);
    ex.reply = std::move(reply);
    return;
  }
  // Ports count from 0, so with one port only number 0 passes.
  if (port >= kNumberOfPorts) {
    Note(store, "port facts: no port " + std::to_string(port));
    Put16(reply, kReplyStatusOffset, kStatusInvalidField);
    ex.reply = std::move(reply);
    return;
  }
  Put8(reply, kPortFactsPortType, kPortTypeSas);
  Put16(reply, kPortFactsMaxPosted, 128);
  Note(store, "port facts: port " + std::to_string(port));
  ex.reply = std::move(reply);
}

}  // namespace

std::span<const std::string_view> ControllerStartupBlobs() {
  static const std::string running(ctl::kBlobRunningFirmware);
  static const std::string boot = ctl::RegionBlob("boot");
  static const std::string firmware = ctl::RegionBlob("firmware");
  static const std::string_view names[] = {running, boot, firmware};
  return names;
}

// The outputs are cleared first so that nothing from an earlier exchange shows through. A frame
// needs 4 bytes because the function code is byte 3; a shorter one gets an invalid-function reply
// with function 0 and never reaches the fault check.
void ControllerHandleMessage(AdapterStore& store, MessageExchange& ex) {
  ex.reply.clear();
  ex.dataInLength = 0;
  ex.sense.clear();
  if (ex.request.size() < 4) {
    ex.reply = NewReply(20, 0);
    Put16(ex.reply, kReplyStatusOffset, kStatusInvalidFunction);
    Note(store, "message of " + std::to_string(ex.request.size()) + " bytes: invalid function");
    return;
  }
  uint8_t function = ex.request[3];
  // Checked before dispatch, so it overrides every function, unknown ones included. Faults for one
  // kind of request, such as facts, are looked up later and only when this one did not fire.
  if (auto fault = TakeMessageFault(store)) {
    ex.reply = NewReply(20, function);
    ApplyFaultStatus(ex.reply, *fault);
    return;
  }
  switch (function) {
    case kFnIocFacts:
      return IocFacts(store, ex);
    case kFnPortFacts:
      return PortFacts(store, ex);
    case kFnConfig:
      return HandleConfig(store, ex);
    case kFnFwDownload:
      return HandleFirmwareDownload(store, ex);
    case kFnFwUpload:
      return HandleFirmwareUpload(store, ex);
    case kFnToolbox:
      return HandleToolbox(store, ex);
    case kFnScsiIo:
    case kFnRaidScsiIo:
      return HandleScsiIo(store, ex);
    default:
      break;
  }
  ex.reply = NewReply(20, function);
  Put16(ex.reply, kReplyStatusOffset, kStatusInvalidFunction);
  Note(store, "function " + Hex(function, 2) + ": invalid function");
}

void ControllerHardReset(AdapterStore& store) {
  ResetFirmware(store);
  ResetPages(store);
  // Read after the reset, so the transcript names the firmware now running and not the one it
  // replaced.
  FirmwareInfo fw = RunningFirmware(store);
  Note(store, "hard reset: running firmware " + FirmwareVersionText(fw.valid ? fw.fwVersion : 0));
}

uint32_t ControllerFirmwareVersion(const AdapterStore& store) {
  return RunningFirmwareVersion(store);
}

}  // namespace emu
