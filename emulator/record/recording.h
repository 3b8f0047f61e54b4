// Recordings of a run at the driver's boundary: every open, request and close a program makes
// on the control nodes, with the arguments it passed and what came back, as a versioned text
// file. `tamsel-emu run --record` writes one; `tamsel-emu replay` answers a run from one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace emu::rec {

// Environment through which `tamsel-emu` hands a recording to the preload object.
inline constexpr const char* kRecordEnv = "TAMSEL_EMU_RECORD";
inline constexpr const char* kReplayEnv = "TAMSEL_EMU_REPLAY";

inline constexpr int kFormatVersion = 1;
inline constexpr const char* kHeaderWord = "tamsel-emu-recording";

// The exit status of a replayed program that went its own way.
inline constexpr int kDivergedExit = 125;

// A recording holds at most this many bytes (its largest transfers are 16 MiB each way, as hex).
inline constexpr size_t kMaxRecordingBytes = size_t{1} << 30;

enum class Kind { Open, Close, Info, Reset, Map, Command, Other };

// How much of a command's message frame and data-out buffer was read.
enum class Payload { NotRead, Read, Unreadable };

// One exchange at the driver's boundary: what the program asked, and the answer.
struct Exchange {
  Kind kind = Kind::Other;
  std::string node;
  uint32_t code = 0;     // the request code (requests only)
  bool readable = true;  // the argument block could be read (requests only)
  uint32_t ioc = 0;      // argument block header
  uint32_t port = 0;
  uint32_t size = 0;
  uint32_t target = 0;  // bus/target mapping
  uint32_t bus = 0;
  uint16_t handle = 0;
  uint32_t timeout = 0;  // command
  uint32_t sgl = 0;
  uint32_t reply = 0;
  uint32_t in = 0;
  uint32_t out = 0;
  uint32_t sense = 0;
  uint8_t nulls = 0;  // bit 0 reply, 1 data-in, 2 data-out, 3 sense: a null address
  Payload payload = Payload::NotRead;
  std::vector<uint8_t> frame;
  std::vector<uint8_t> dataOut;

  int err = 0;                      // 0, or the errno the call failed with
  std::vector<uint8_t> block;       // info, map: the argument block as it came back
  std::vector<uint8_t> replyBytes;  // command: the reply, data-in and sense buffers after it
  std::vector<uint8_t> dataIn;
  std::vector<uint8_t> senseBytes;

  // Addresses of the live request's buffers (never written to a recording).
  uint64_t replyAddr = 0;
  uint64_t inAddr = 0;
  uint64_t senseAddr = 0;

  std::string requestText() const;  // what was asked, as the recording writes it
  std::string outcomeText() const;  // the answer, as the recording writes it
  std::string summary() const;      // a short name: "command ioc=0 function=0x03 on NODE"
};

// The first field in which two requests differ ("" when they are the same request).
std::string FirstDifference(const Exchange& made, const Exchange& recorded);

struct Recording {
  std::string maker;   // "tamsel-emu/VERSION"
  std::string driver;  // the driver version the first answered IOC information reported
  std::vector<Exchange> exchanges;
};

std::string Serialize(const Recording& recording);

// Strict reader: a recording that is not whole and unchanged is refused with a message.
bool Parse(std::string_view text, Recording& out, std::string& error);
bool ReadRecording(const std::string& path, Recording& out, std::string& error);

// The driver version of an IOC information block as it came back (the text up to its NUL).
std::string DriverVersionOf(const std::vector<uint8_t>& infoBlock);

// Collects the exchanges of a run and writes them as a whole file, replacing an older one.
class Recorder {
 public:
  Recorder(std::string path, std::string maker) : path_(std::move(path)) {
    recording_.maker = std::move(maker);
  }
  void add(Exchange ex);
  // Writes the recording whole over its path with the project's output-file routine (a regular
  // file is replaced, never half-written; a device or FIFO is written in place). A run writes
  // it after each request and once at its end (final); a target that is not a regular file
  // gets only the final write, so a reader of a FIFO sees the recording once.
  bool write(std::string& error, bool final = true);
  const Recording& recording() const { return recording_; }

 private:
  std::string path_;
  Recording recording_;
  bool dirty_ = true;
};

// Answers a run from a recording, in order.
class Replayer {
 public:
  explicit Replayer(Recording recording) : recording_(std::move(recording)) {}

  // The recorded exchange that answers `made`, or nullptr with the message saying where the run
  // left the recording.
  const Exchange* next(const Exchange& made, std::string& why);

  // Empty when every recorded exchange was used; else the message saying how far the run got.
  std::string unfinished() const;

 private:
  Recording recording_;
  size_t used_ = 0;
};

}  // namespace emu::rec
