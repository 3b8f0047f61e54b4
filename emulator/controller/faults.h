// Controller-level faults, kept as values in the adapter store so that `tamsel-emu set` can set
// them for the next run:
//   fault.<kind>.status   IOC status to answer instead of executing the request
//   fault.<kind>.loginfo  log info to go with it (sets bit 15 of the status)
//   fault.<kind>.once     "1": the fault clears itself after firing once
// Kinds: facts, portfacts, download and upload (every image type) or download.<TT> and
// upload.<TT> (one image type, two hex digits), clean, scsi, raidscsi, and for configuration
// requests config.<TT>.<NN> (standard page) or config.0f.<EE>.<NN> (extended page), optionally
// with the action: config.<TT>.<NN>.a<A> (hex, two digits for TT/EE/NN, one for A).
// Further:
//   fault.upload.corrupt.offset  uploads return altered bytes from this region offset on
//   fault.upload.corrupt.xor     the byte each of those bytes is XORed with (default 0xff)
//   fault.upload.corrupt.type    only for this upload image type (default: every type)
//   fault.config.<page>.length   the page's header reports this length in bytes instead
//   fault.download[.<TT>].lies   "1": a download is acknowledged but nothing is written
//   fault.download[.<TT>].short  N: a download writes only the image's first N bytes; the
//                                region keeps its old bytes after them (flash.cpp)
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "driver/controller_api.h"

namespace emu::ctl {

// Every controller-level fault is a value under this prefix; a store without one has no fault
// to look for.
inline constexpr std::string_view kFaultPrefix = "fault.";

struct FaultAnswer {
  uint16_t status = 0;
  std::optional<uint32_t> logInfo;
};

// The fault set for one of `kinds` (most specific first), if any; consumes a "once" fault.
std::optional<FaultAnswer> TakeFault(AdapterStore& store, const std::vector<std::string>& kinds);

// The fault for any message (kind "message"), asked before a message is handled: with
// fault.message.nth only the nth message from when it was set is answered (counted in
// fault.message.seen), once. The message is then not executed.
std::optional<FaultAnswer> TakeMessageFault(AdapterStore& store);

// Alters uploaded bytes as the corrupt-upload fault says. `regionOffset` is where `data` starts.
void ApplyUploadCorruption(const AdapterStore& store, uint8_t imageType, uint32_t regionOffset,
                           std::span<uint8_t> data);

// Length in bytes the header of a page reports under a length fault, if one is set.
std::optional<uint32_t> FaultPageLength(const AdapterStore& store, const std::string& pageId);
// fault.config.<id>.address: a built page is read as if the request named this page address
// (a controller that answers the same page whatever is asked).
std::optional<uint32_t> FaultPageAddress(const AdapterStore& store, const std::string& pageId);

// Puts a fault answer into a reply frame.
void ApplyFaultStatus(std::vector<uint8_t>& reply, const FaultAnswer& fault);

}  // namespace emu::ctl
