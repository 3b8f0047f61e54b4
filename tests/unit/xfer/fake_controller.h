// A scripted stand-in for everything the transfer code calls below and beside itself: the
// library's transport and adapter look-up, its allocator, and the platform's memory, output
// and IOC state services. The transfer sources are compiled against it unchanged, so a test
// sees every message exactly as it was built and decides every reply.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "VornLibInternal.h"

namespace fake {

// One message as the transport received it.
struct Exchange {
  VORNLIB2_IOCTL_REQUEST record;  // the request record as handed in
  std::vector<uint8_t> message;   // RequestSize bytes of the frame
  std::vector<uint8_t> dataOut;   // DataOutSize bytes of the data sent
};

// The controller's answer to one exchange.
struct Answer {
  ZANDRI_STATUS transport = ZANDRI_STATUS_SUCCESS;  // non-success: the driver call failed
  std::vector<uint8_t> reply;                       // reply frame (copied up to ReplySize)
  std::vector<uint8_t> dataIn;                      // data returned (copied up to DataInSize)
};

using Controller = std::function<Answer(const Exchange&)>;

// One exchange a test expects: the function code of its message (byte 3), the controller's
// answer, and what it is (for the failure message).
struct Expected {
  uint8_t function;
  Answer answer;
  std::string what;
};

// The fake is strict. After Reset no exchange is expected: a test states what it expects, in
// order, with Expect (or answers every exchange with a controller of its own). An exchange that
// was not expected (another function than the next expected one, or any exchange when nothing is
// expected and there is no controller) fails the test and is answered with a failed driver
// call; an expected exchange that never came fails the test at the next Reset or at its end.
struct State {
  Controller controller;  // answers every exchange when set; none after Reset
  std::deque<Expected> script;
  std::vector<Exchange> exchanges;
  VORNLIB2_ADAPTER_ENTRY adapter;      // the one adapter, handle kAdapterHandle
  VORNLIB2_RAID_VOLUME_ENTRY volume;   // handle kVolumeHandle
  VORNLIB2_RAID_PHYS_DISK_ENTRY disk;  // handle kDiskHandle
  bool failLibraryAlloc = false;
  bool failMemAlloc = false;
  U32 memAllocLimit = 0xFFFFFFFFu;  // larger MemAlloc requests fail
  int memAllocCalls = 0;
  ZANDRI_STATUS resetResult = ZANDRI_STATUS_SUCCESS;
  std::vector<VORNLIB2_HANDLE> resets;
  std::vector<std::pair<U32, U32>> iocStateWrites;  // PalSetIocState(handle, state)
  std::vector<std::pair<std::string, U8>> output;   // flushed messages and their class
};

constexpr VORNLIB2_HANDLE kAdapterHandle = 0x01000001;
constexpr VORNLIB2_HANDLE kVolumeHandle = 0x10000002;
constexpr VORNLIB2_HANDLE kDiskHandle = 0x08000003;

// Resets everything: a 2.0 adapter, no exchanges, nothing expected. Expected exchanges left
// from before are failures.
State& Reset();
State& Get();

// Expects one more exchange of the function, answered with answer.
void Expect(uint8_t function, Answer answer, std::string what);
// The same, answered with a reply of status 0 the size of the request's reply buffer.
void Expect(uint8_t function, std::string what);

// The failures seen so far (unexpected exchanges, expected ones that never came, counting those
// still expected now); the list is emptied. The tests' event listener reports them.
std::vector<std::string> TakeFailures();

// Reply frames.
std::vector<uint8_t> Reply(size_t size, uint16_t iocStatus = 0, uint32_t logInfo = 0);
// A configuration reply carrying a page header and extended length.
std::vector<uint8_t> ConfigReply(uint8_t version, uint8_t length, uint8_t number, uint8_t type,
                                 uint16_t extLength = 0, uint16_t iocStatus = 0,
                                 uint32_t logInfo = 0);

uint16_t Le16(const std::vector<uint8_t>& b, size_t at);
uint32_t Le32(const std::vector<uint8_t>& b, size_t at);

}  // namespace fake
