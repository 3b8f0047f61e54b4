#include "controller/faults.h"

#include "controller/model.h"
#include "controller/wire.h"

namespace emu::ctl {

std::optional<FaultAnswer> TakeFault(AdapterStore& store, const std::vector<std::string>& kinds) {
  if (!store.hasValues(kFaultPrefix)) return std::nullopt;
  for (const std::string& kind : kinds) {
    std::string base = "fault." + kind;
    auto statusText = store.value(base + ".status");
    if (!statusText) continue;
    auto status = ParseNumber(*statusText);
    if (!status) continue;
    FaultAnswer answer;
    answer.status = static_cast<uint16_t>(*status & 0x7FFF);
    if (auto info = store.value(base + ".loginfo")) {
      if (auto n = ParseNumber(*info)) answer.logInfo = static_cast<uint32_t>(*n);
    }
    if (ValueNumber(store, base + ".once", 0) != 0) {
      store.eraseValue(base + ".status");
      store.eraseValue(base + ".loginfo");
      store.eraseValue(base + ".once");
    }
    Note(store, "fault " + kind + " answers status " + Hex(answer.status, 4));
    return answer;
  }
  return std::nullopt;
}

std::optional<FaultAnswer> TakeMessageFault(AdapterStore& store) {
  if (!store.hasValues(kFaultPrefix) || !store.value("fault.message.status")) return std::nullopt;
  if (auto nth = store.value("fault.message.nth")) {
    // Counts the messages that reach the controller from when the fault was set; only the
    // nth is answered with the status, and then the fault is gone.
    auto n = ParseNumber(*nth);
    uint64_t seen = ValueNumber(store, "fault.message.seen", 0) + 1;
    if (!n || seen < *n) {
      store.setValue("fault.message.seen", std::to_string(seen));
      return std::nullopt;
    }
    store.eraseValue("fault.message.nth");
    store.eraseValue("fault.message.seen");
    store.setValue("fault.message.once", "1");
  }
  return TakeFault(store, {"message"});
}

void ApplyUploadCorruption(const AdapterStore& store, uint8_t imageType, uint32_t regionOffset,
                           std::span<uint8_t> data) {
  if (!store.hasValues(kFaultPrefix)) return;
  auto offsetText = store.value("fault.upload.corrupt.offset");
  if (!offsetText) return;
  auto from = ParseNumber(*offsetText);
  if (!from) return;
  if (auto type = store.value("fault.upload.corrupt.type")) {
    auto t = ParseNumber(*type);
    if (!t || *t != imageType) return;
  }
  uint8_t mask = static_cast<uint8_t>(ValueNumber(store, "fault.upload.corrupt.xor", 0xFF));
  for (size_t i = 0; i < data.size(); ++i)
    if (regionOffset + i >= *from) data[i] ^= mask;
}

std::optional<uint32_t> FaultPageLength(const AdapterStore& store, const std::string& pageId) {
  auto text = store.value("fault.config." + pageId + ".length");
  if (!text) return std::nullopt;
  auto n = ParseNumber(*text);
  if (!n || *n > 0x3FFFC) return std::nullopt;
  // Lengths are rounded down to whole 32-bit words, so 10 reports as 8; values over 0x3FFFC are
  // ignored.
  return static_cast<uint32_t>(*n & ~uint64_t{3});
}

std::optional<uint32_t> FaultPageAddress(const AdapterStore& store, const std::string& pageId) {
  auto text = store.value("fault.config." + pageId + ".address");
  if (!text) return std::nullopt;
  auto n = ParseNumber(*text);
  if (!n || *n > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<uint32_t>(*n);
}

void ApplyFaultStatus(std::vector<uint8_t>& reply, const FaultAnswer& fault) {
  uint16_t status = fault.status;
  if (fault.logInfo) {
    status |= kStatusLogInfoAvailable;
    Put32(reply, kReplyLogInfoOffset, *fault.logInfo);
  }
  Put16(reply, kReplyStatusOffset, status);
}

}  // namespace emu::ctl
