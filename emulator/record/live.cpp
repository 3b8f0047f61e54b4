// Live requests: the argument blocks and buffers of the four driver requests.
#include "record/live.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "driver/abi.h"

namespace emu::rec {
namespace {

// Moves driver requests and their answers between the calling program's memory and an Exchange.
// CaptureRequest comes before the driver call and fills in the header fields, sizes, buffer
// addresses and message bytes. CaptureOutcome follows on the same Exchange, since it needs those
// addresses and sizes to fetch what came back. ApplyOutcome goes the other way, writing recorded
// bytes to the addresses of a live request. All three move bytes through Copy, and a failed copy
// becomes a flag in the Exchange or EFAULT.
constexpr size_t kFunctionByte = 3;
constexpr uint8_t kFunctionScsiIo = 0x00;
constexpr uint8_t kFunctionRaidScsi = 0x16;
constexpr size_t kSenseAddressAt = 12;
constexpr size_t kSenseAddressEnd = 16;

// Zero bytes succeed before the address is looked at, so an empty buffer with a null pointer is no
// failure, while a null address with bytes to move is. A short count from the system fails too,
// because part of the range could not be reached.
bool Copy(bool toUser, void* local, uint64_t user, size_t n) {
  if (n == 0) return true;
  if (user == 0) return false;
  struct iovec l {
    local, n
  };
  struct iovec r {
    reinterpret_cast<void*>(static_cast<uintptr_t>(user)), n
  };
  ssize_t done = toUser ? ::process_vm_writev(::getpid(), &l, 1, &r, 1, 0)
                        : ::process_vm_readv(::getpid(), &l, 1, &r, 1, 0);
  if (done == static_cast<ssize_t>(n)) return true;
  if (done >= 0 || (errno != ENOSYS && errno != EPERM)) return false;
  // The system refuses the checked calls on the own process: plain copies.
  if (toUser) {
    std::memcpy(r.iov_base, local, n);
  } else {
    std::memcpy(local, r.iov_base, n);
  }
  return true;
}

bool Read(std::vector<uint8_t>& out, uint64_t user, size_t n) {
  out.assign(n, 0);
  return Copy(false, out.data(), user, n);
}

uint64_t Addr(const void* p) {
  return reinterpret_cast<uintptr_t>(p);
}

Kind KindOf(unsigned long request) {
  if (request == abi::kCodeIocInfo) return Kind::Info;
  if (request == abi::kCodeHardReset) return Kind::Reset;
  if (request == abi::kCodeBusTarget) return Kind::Map;
  if (request == abi::kCodeCommand) return Kind::Command;
  return Kind::Other;
}

size_t BlockSize(Kind k) {
  switch (k) {
    case Kind::Info:
      return sizeof(abi::IocInfo);
    case Kind::Reset:
      return sizeof(abi::HardReset);
    case Kind::Map:
      return sizeof(abi::BusTarget);
    default:
      return 0;
  }
}

}  // namespace

Exchange CaptureRequest(std::string_view node, unsigned long request, const void* arg) {
  Exchange ex;
  ex.node = std::string(node);
  ex.kind = KindOf(request);
  ex.code = static_cast<uint32_t>(request);
  if (ex.kind == Kind::Other) return ex;
  if (ex.kind != Kind::Command) {
    std::vector<uint8_t> block;
    if (!Read(block, Addr(arg), BlockSize(ex.kind))) {
      ex.readable = false;
      return ex;
    }
    abi::Header h;
    std::memcpy(&h, block.data(), sizeof h);
    ex.ioc = h.iocNumber;
    ex.port = h.portNumber;
    ex.size = h.maxDataSize;
    if (ex.kind == Kind::Map) {
      abi::BusTarget b;
      std::memcpy(&b, block.data(), sizeof b);
      ex.target = b.targetId;
      ex.bus = b.bus;
      ex.handle = b.devHandle;
    }
    return ex;
  }
  using Block = abi::CommandNative;
  // The frame's length depends on sgl, which lies in the fixed part, so that part is read first
  // and on its own.
  constexpr size_t kFixed = offsetof(Block, frame);
  Block b;
  std::memset(&b, 0, sizeof b);
  if (!Copy(false, &b, Addr(arg), kFixed)) {
    ex.readable = false;
    return ex;
  }
  ex.ioc = b.hdr.iocNumber;
  ex.port = b.hdr.portNumber;
  ex.size = b.hdr.maxDataSize;
  ex.timeout = b.timeout;
  ex.sgl = b.dataSgeOffset;
  ex.reply = b.maxReplyBytes;
  ex.in = b.dataInSize;
  ex.out = b.dataOutSize;
  ex.sense = b.maxSenseBytes;
  const uint64_t addrs[] = {b.replyFrameBufPtr, b.dataInBufPtr, b.dataOutBufPtr, b.senseDataPtr};
  // Bit i stands for addrs[i], in the order reply, in, out, sense that NullList prints: null
  // data-out and sense addresses give 4 + 8 = 12.
  for (int i = 0; i < 4; ++i)
    if (addrs[i] == 0) ex.nulls |= static_cast<uint8_t>(1u << i);
  ex.replyAddr = b.replyFrameBufPtr;
  ex.inAddr = b.dataInBufPtr;
  ex.senseAddr = b.senseDataPtr;
  // The frame and data-out bytes are read only where the driver reads them: a command whose
  // sizes it refuses is answered from the fixed part alone.
  const bool sane = ex.size == sizeof(Block) && ex.sgl >= 1 &&
                    ex.sgl <= abi::kMaxMessageBytes / 4 && ex.reply <= abi::kMaxTransferBytes &&
                    ex.in <= abi::kMaxTransferBytes && ex.out <= abi::kMaxTransferBytes &&
                    ex.sense <= abi::kMaxTransferBytes && !(ex.reply != 0 && addrs[0] == 0) &&
                    !(ex.in != 0 && addrs[1] == 0) && !(ex.out != 0 && addrs[2] == 0) &&
                    !(ex.sense != 0 && addrs[3] == 0);
  if (!sane) return ex;
  // sgl counts 4-byte words, so 32 means a 128-byte frame right behind the fixed part. If either
  // read fails, both buffers are emptied and no half-read payload is kept.
  if (!Read(ex.frame, Addr(arg) + kFixed, static_cast<size_t>(ex.sgl) * 4) ||
      !Read(ex.dataOut, b.dataOutBufPtr, ex.out)) {
    ex.frame.clear();
    ex.dataOut.clear();
    ex.payload = Payload::Unreadable;
    return ex;
  }
  // A SCSI request's frame carries the address of the program's sense area, which the driver
  // replaces with its own: it differs from run to run and says nothing about the request.
  if (ex.frame.size() >= kSenseAddressEnd &&
      (ex.frame[kFunctionByte] == kFunctionScsiIo || ex.frame[kFunctionByte] == kFunctionRaidScsi))
    std::fill(ex.frame.begin() + kSenseAddressAt, ex.frame.begin() + kSenseAddressEnd, 0);
  ex.payload = Payload::Read;
  return ex;
}

void CaptureOutcome(Exchange& ex, int err, const void* arg) {
  ex.err = err;
  if (err != 0) return;
  bool ok = true;
  if (ex.kind == Kind::Info || ex.kind == Kind::Map) {
    ok = Read(ex.block, Addr(arg), BlockSize(ex.kind));
  } else if (ex.kind == Kind::Command) {
    // An ok command whose message was not read is stored as EFAULT, because ParseCommandAnswer
    // refuses an ok command without its frame.
    if (ex.payload != Payload::Read) {
      ok = false;
    } else {
      ok = Read(ex.replyBytes, ex.replyAddr, ex.reply) && Read(ex.dataIn, ex.inAddr, ex.in) &&
           Read(ex.senseBytes, ex.senseAddr, ex.sense);
    }
  }
  // What came back cannot be read: the recording keeps the call as failed, so a replay never
  // hands out bytes it does not have.
  if (!ok) {
    ex.err = EFAULT;
    ex.block.clear();
    ex.replyBytes.clear();
    ex.dataIn.clear();
    ex.senseBytes.clear();
  }
}

// Sizes come from the recording and addresses from the live request, so the two must match first,
// as Replayer::next checks; otherwise a recorded buffer could be longer than the one the program
// gave. A recorded errno is returned with nothing written. Copies stop at the first failure, and
// buffers written before it stay written.
int ApplyOutcome(const Exchange& made, const Exchange& recorded, void* arg) {
  if (recorded.err != 0) return recorded.err;
  bool ok = true;
  if (recorded.kind == Kind::Info || recorded.kind == Kind::Map) {
    ok = Copy(true, const_cast<uint8_t*>(recorded.block.data()), Addr(arg), recorded.block.size());
  } else if (recorded.kind == Kind::Command) {
    ok = Copy(true, const_cast<uint8_t*>(recorded.replyBytes.data()), made.replyAddr,
              recorded.replyBytes.size()) &&
         Copy(true, const_cast<uint8_t*>(recorded.dataIn.data()), made.inAddr,
              recorded.dataIn.size()) &&
         Copy(true, const_cast<uint8_t*>(recorded.senseBytes.data()), made.senseAddr,
              recorded.senseBytes.size());
  }
  return ok ? 0 : EFAULT;
}

}  // namespace emu::rec
