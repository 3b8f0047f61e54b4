// The recording format: writer, strict reader, recorder and replayer.
#include "record/recording.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>

#include "driver/abi.h"
#include "driver/driver.h"
#include "state/faults.h"
#include "state/state.h"
#include "util/safefile.h"

namespace emu::rec {
namespace {

// Turns exchanges with the driver into lines of text and back, and uses them to record or replay a
// run. Serialize writes a header, one numbered line per exchange and an end line with count and
// checksum; Parse reads the same lines in that order and stops at the first fault. The field order
// is shared: requestText and outcomeText write what the Parse functions take word by word, and
// ParseExchange renders its result again to compare it with the input, so a change to one side
// needs the same change on the other. Recorder gathers exchanges for writing, while Replayer hands
// them out strictly in order.
constexpr const char* kKindNames[] = {"open", "close",   "info",   "reset",
                                      "map",  "command", "request"};

// The enum value is the index, so the name table must keep the order of Kind, and KindFrom's loop
// bound must follow the table's length.
const char* KindName(Kind k) {
  return kKindNames[static_cast<int>(k)];
}

std::optional<Kind> KindFrom(std::string_view name) {
  for (int i = 0; i < 7; ++i)
    if (name == kKindNames[i]) return static_cast<Kind>(i);
  return std::nullopt;
}

// Open and close carry no request code and no fields: their request side is just kind and node.
bool IsRequest(Kind k) {
  return k != Kind::Open && k != Kind::Close;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  s.resize(bytes.size() * 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    s[2 * i] = kDigits[bytes[i] >> 4];
    s[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  return s;
}

// Takes lowercase digits alone, as Hex writes them: "3f" gives 3 * 16 + 15 = 63, while "3F" or an
// odd number of digits is refused. Empty text gives an empty vector, not a failure.
std::optional<std::vector<uint8_t>> Unhex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes(text.size() / 2);
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    int hi = digit(text[2 * i]), lo = digit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return bytes;
}

std::string Num(uint64_t v) {
  return std::to_string(v);
}

// digits is a least width, not a limit: 5 with width 4 gives 0x0005, and 0x12345 with width 4
// keeps its five digits. The digits are uppercase, unlike those of Hex.
std::string HexNum(uint64_t v, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(v));
  return buf;
}

std::optional<uint64_t> ParseNum(std::string_view text, uint64_t max) {
  int base = 10;
  // A bare "0x" stays decimal and then fails at the x, because more than two characters are needed
  // to switch the base.
  if (text.size() > 2 && text[0] == '0' && text[1] == 'x') {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
  // The whole text must be used up and the value must fit both 64 bits and max, so "12a" fails in
  // decimal. Leading zeros still pass here; the callers catch them by comparing with the text they
  // would write.
  if (ec != std::errc() || p != text.data() + text.size() || v > max) return std::nullopt;
  return v;
}

// Bit 0 is reply, bit 1 in, bit 2 out and bit 3 sense, the order in which CaptureRequest sets
// them: 12 gives "out,sense" and 0 gives "-".
std::string NullList(uint8_t nulls) {
  static constexpr const char* kNames[] = {"reply", "in", "out", "sense"};
  std::string s;
  for (int i = 0; i < 4; ++i)
    if (nulls & (1u << i)) {
      if (!s.empty()) s += ',';
      s += kNames[i];
    }
  return s.empty() ? "-" : s;
}

// Repeated or reordered names such as "in,in" pass here and are refused later, when ParseExchange
// compares the line with its own rendering.
std::optional<uint8_t> ParseNullList(std::string_view text) {
  if (text == "-") return uint8_t{0};
  static constexpr std::string_view kNames[] = {"reply", "in", "out", "sense"};
  uint8_t nulls = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view name = text.substr(start, comma - start);
    bool found = false;
    for (int i = 0; i < 4; ++i)
      if (name == kNames[i]) {
        nulls |= static_cast<uint8_t>(1u << i);
        found = true;
      }
    if (!found) return std::nullopt;
    // After the last name comma equals the text size, so start goes past the end and the loop
    // stops. A trailing comma leaves start equal to the size, which gives one more round with an
    // empty name and a refusal.
    start = comma + 1;
  }
  return nulls;
}

// The driver version as a single word: bytes outside the printable range, the backslash and
// the question mark (which alone stands for "unknown") are written as \xHH.
std::string Word(std::string_view text) {
  if (text.empty()) return "?";
  std::string s;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    // Spaces would split the word in SplitWords and a newline would end the line in Parse, so both
    // must be escaped: "8 ?" becomes "8\x20\x3f". The hex digits are lowercase because Unword
    // reads them with Unhex.
    if (c <= 0x20 || c >= 0x7F || c == '\\' || c == '?') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      s += buf;
    } else {
      s += ch;
    }
  }
  return s;
}

std::optional<std::string> Unword(std::string_view text) {
  if (text == "?") return std::string();
  std::string s;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      s += text[i];
      continue;
    }
    // An escape takes four characters: the backslash, the x and two digits. The length test comes
    // first so that text[i + 1] exists.
    if (i + 4 > text.size() || text[i + 1] != 'x') return std::nullopt;
    auto byte = Unhex(text.substr(i + 2, 2));
    if (!byte) return std::nullopt;
    s += static_cast<char>((*byte)[0]);
    // Three steps here and one from the loop pass over the four characters of the escape.
    i += 3;
  }
  return s;
}

// The 64-bit FNV-1a hash, wrapping on overflow. The cast to unsigned char keeps bytes from 0x80 up
// from being sign-extended where char is signed, which would give another checksum for the same
// text.
uint64_t Fnv1a(std::string_view text) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}

// The driver goes through Word but the maker is written as it stands, so it has to be a single
// word without spaces for the header to be read back.
std::string HeaderLine(const Recording& r) {
  return std::string(kHeaderWord) + " " + std::to_string(kFormatVersion) + " made-by=" + r.maker +
         " driver=" + Word(r.driver);
}

// Gives at least one word, even for an empty line, so w[0] exists for callers. Two spaces in a row
// give an empty word, which no field accepts. The words are views into line and must not outlive
// it.
std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  size_t start = 0;
  while (start <= line.size()) {
    size_t sp = line.find(' ', start);
    if (sp == std::string_view::npos) sp = line.size();
    words.push_back(line.substr(start, sp - start));
    start = sp + 1;
  }
  return words;
}

// key=value words of one side of a line, in order.
class Fields {
 public:
  explicit Fields(std::vector<std::string_view> words) : words_(std::move(words)) {}
  bool done() const { return at_ == words_.size(); }
  bool peekWord(std::string_view w) const { return at_ < words_.size() && words_[at_] == w; }
  void skip() { ++at_; }
  // Takes the word at the cursor if it has this key, and leaves the cursor alone if not, so fields
  // must be asked for in written order. With the key "in", the word "in=512" gives "512" and
  // "ioc=0" gives nothing.
  std::optional<std::string_view> take(std::string_view key) {
    if (at_ >= words_.size()) return std::nullopt;
    std::string_view w = words_[at_];
    if (w.size() <= key.size() || w.compare(0, key.size(), key) != 0 || w[key.size()] != '=')
      return std::nullopt;
    ++at_;
    return w.substr(key.size() + 1);
  }
  // The cursor has already moved on when the number turns out malformed, so a failed num cannot be
  // tried again with another key or limit.
  std::optional<uint64_t> num(std::string_view key, uint64_t max) {
    auto v = take(key);
    return v ? ParseNum(*v, max) : std::nullopt;
  }
  std::optional<std::vector<uint8_t>> bytes(std::string_view key) {
    if (at_ < words_.size() && words_[at_] == std::string(key) + "=") {
      ++at_;
      return std::vector<uint8_t>();
    }
    auto v = take(key);
    return v ? Unhex(*v) : std::nullopt;
  }

 private:
  std::vector<std::string_view> words_;
  size_t at_ = 0;
};

// The limit for fields that are stored as uint32_t, so that the casts after num lose nothing.
constexpr uint64_t k32 = 0xFFFFFFFF;

// The request code, which must be that of the request's kind; "" or what is wrong.
std::string ParseRequestCode(Fields& req, Exchange& ex) {
  auto code = req.num("code", k32);
  if (!code) return "no request code";
  ex.code = static_cast<uint32_t>(*code);
  // Indexed by the kind's value: the two zeros hold the places of open and close, which do not
  // come here. The test kind <= Map runs first and keeps the index inside the table.
  const uint32_t want[] = {0, 0, abi::kCodeIocInfo, abi::kCodeHardReset, abi::kCodeBusTarget};
  if (ex.kind <= Kind::Map && ex.code != want[static_cast<int>(ex.kind)])
    return "request code " + HexNum(ex.code, 8) + " is not that of " + KindName(ex.kind);
  // Both command codes are accepted as a command, whereas KindOf compares a live request with
  // kCodeCommand alone.
  if (ex.kind == Kind::Command && ex.code != abi::kCodeCommand64 && ex.code != abi::kCodeCommand32)
    return "request code " + HexNum(ex.code, 8) + " is not that of a command";
  if (ex.kind == Kind::Other && (ex.code == abi::kCodeIocInfo || ex.code == abi::kCodeHardReset ||
                                 ex.code == abi::kCodeBusTarget))
    return "request code " + HexNum(ex.code, 8) + " is that of a known request";
  return "";
}

// The message frame and data-out bytes of a command, or the word that says they could not be
// read; "" or what is wrong.
std::string ParseCommandPayload(Fields& req, Exchange& ex) {
  if (req.peekWord("payload=unreadable")) {
    req.skip();
    ex.payload = Payload::Unreadable;
    return "";
  }
  // A command with neither a frame nor the unreadable word is valid: requestText writes it so when
  // CaptureRequest found the sizes or pointers out of bounds and left the payload unread.
  if (req.done()) return "";
  auto frame = req.bytes("frame");
  auto dataOut = req.bytes("data-out");
  if (!frame || !dataOut) return "a malformed message frame or data-out";
  // The limit on sgl is tested before the multiplication, so sgl * 4 cannot overflow 32 bits. An
  // sgl of 32 asks for 128 bytes, which are 256 hex digits in the line.
  if (ex.sgl == 0 || ex.sgl > abi::kMaxMessageBytes / 4 || frame->size() != ex.sgl * 4)
    return "the message frame does not have the size the command gives";
  if (dataOut->size() != ex.out || ex.out > abi::kMaxTransferBytes)
    return "the data-out bytes do not have the size the command gives";
  ex.payload = Payload::Read;
  ex.frame = std::move(*frame);
  ex.dataOut = std::move(*dataOut);
  return "";
}

// The sizes and pointers a command request gives, then its payload; "" or what is wrong.
std::string ParseCommandFields(Fields& req, Exchange& ex) {
  // Each call takes the next word, so the order of these declarations must be that of requestText.
  // After one miss the later calls mostly miss too, which does no harm because all the results are
  // tested together.
  auto timeout = req.num("timeout", k32), sgl = req.num("sgl", k32);
  auto reply = req.num("reply", k32), in = req.num("in", k32), out = req.num("out", k32);
  auto sense = req.num("sense", k32);
  auto nullText = req.take("null");
  auto nulls = nullText ? ParseNullList(*nullText) : std::nullopt;
  if (!timeout || !sgl || !reply || !in || !out || !sense || !nulls)
    return "a command field is missing or malformed";
  ex.timeout = static_cast<uint32_t>(*timeout);
  ex.sgl = static_cast<uint32_t>(*sgl);
  ex.reply = static_cast<uint32_t>(*reply);
  ex.in = static_cast<uint32_t>(*in);
  ex.out = static_cast<uint32_t>(*out);
  ex.sense = static_cast<uint32_t>(*sense);
  ex.nulls = *nulls;
  return ParseCommandPayload(req, ex);
}

// The fields of a request of a known kind: the block header (or the word that says it could not
// be read), then what the kind adds; "" or what is wrong.
std::string ParseRequestFields(Fields& req, Exchange& ex) {
  if (req.peekWord("unreadable")) {
    req.skip();
    ex.readable = false;
    return "";
  }
  auto ioc = req.num("ioc", k32), port = req.num("port", k32), size = req.num("size", k32);
  if (!ioc || !port || !size) return "no ioc, port and size";
  ex.ioc = static_cast<uint32_t>(*ioc);
  ex.port = static_cast<uint32_t>(*port);
  ex.size = static_cast<uint32_t>(*size);
  if (ex.kind == Kind::Map) {
    auto target = req.num("target", k32), bus = req.num("bus", k32);
    // The handle is stored in 16 bits, so its limit is 0xFFFF and not k32.
    auto handle = req.num("handle", 0xFFFF);
    if (!target || !bus || !handle) return "no target, bus and handle";
    ex.target = static_cast<uint32_t>(*target);
    ex.bus = static_cast<uint32_t>(*bus);
    ex.handle = static_cast<uint16_t>(*handle);
  } else if (ex.kind == Kind::Command) {
    return ParseCommandFields(req, ex);
  }
  return "";
}

// The buffers an answered command filled; "" or what is wrong.
std::string ParseCommandAnswer(Fields& ans, Exchange& ex) {
  // The counterpart of CaptureOutcome, which stores EFAULT for an ok command whose payload was not
  // read.
  if (ex.payload != Payload::Read) return "a command answered ok without its message frame";
  if (ex.reply > abi::kMaxTransferBytes || ex.in > abi::kMaxTransferBytes ||
      ex.sense > abi::kMaxTransferBytes)
    return "a buffer larger than the driver allows";
  auto reply = ans.bytes("reply");
  auto dataIn = ans.bytes("data-in");
  auto sense = ans.bytes("sense");
  if (!reply || !dataIn || !sense) return "the answered buffers are missing or malformed";
  // ApplyOutcome copies as many bytes as are recorded into buffers of the size the program gave,
  // so a longer buffer would write past the program's own.
  if (reply->size() != ex.reply || dataIn->size() != ex.in || sense->size() != ex.sense)
    return "the answered buffers do not have the sizes the command gives";
  ex.replyBytes = std::move(*reply);
  ex.dataIn = std::move(*dataIn);
  ex.senseBytes = std::move(*sense);
  return "";
}

// The answer: "ok" with what the kind of request brings back, or an errno name; "" or what is
// wrong.
std::string ParseAnswer(std::string_view result, Fields& ans, Exchange& ex) {
  if (result != "ok") {
    auto err = ParseErrno(result);
    // Zero is refused as well, because err == 0 means success and is spelled "ok".
    if (!err || *err <= 0) return "unknown answer '" + std::string(result) + "'";
    ex.err = *err;
    return "";
  }
  ex.err = 0;
  if (IsRequest(ex.kind) && !ex.readable) return "an unreadable request answered ok";
  if (ex.kind == Kind::Info || ex.kind == Kind::Map) {
    auto block = ans.bytes("block");
    // The block must have the full size of its struct, since ApplyOutcome writes it over the
    // program's argument as a whole.
    const size_t want = ex.kind == Kind::Info ? sizeof(abi::IocInfo) : sizeof(abi::BusTarget);
    if (!block || block->size() != want) return "the answered block is missing or not whole";
    ex.block = std::move(*block);
  } else if (ex.kind == Kind::Command) {
    return ParseCommandAnswer(ans, ex);
  }
  return "";
}

// Parses "KIND NODE ... -> OUTCOME ..." into `ex`; "" or the reason it is not a valid exchange.
std::string ParseExchange(std::string_view text, Exchange& ex) {
  std::vector<std::string_view> words = SplitWords(text);
  size_t arrow = 0;
  while (arrow < words.size() && words[arrow] != "->")
    ++arrow;
  if (arrow == words.size()) return "no \"->\" between request and answer";
  // Guarantees that words[0] and words[1] are the kind and the node, both in front of the arrow.
  if (arrow < 2) return "no request kind and node";
  auto kind = KindFrom(words[0]);
  if (!kind) return "unknown request kind '" + std::string(words[0]) + "'";
  ex.kind = *kind;
  ex.node = std::string(words[1]);
  if (!IsControlNode(ex.node)) return "'" + ex.node + "' is not a control node";

  Fields req(std::vector<std::string_view>(words.begin() + 2, words.begin() + arrow));
  if (IsRequest(ex.kind)) {
    std::string why = ParseRequestCode(req, ex);
    // A request of kind Other has nothing beyond its code, so further words are left over and the
    // done test refuses them.
    if (why.empty() && ex.kind != Kind::Other) why = ParseRequestFields(req, ex);
    if (!why.empty()) return why;
  }
  if (!req.done()) return "unexpected text in the request";

  if (arrow + 1 >= words.size()) return "no answer after \"->\"";
  Fields ans(
      std::vector<std::string_view>(words.begin() + static_cast<long>(arrow) + 2, words.end()));
  if (std::string why = ParseAnswer(words[arrow + 1], ans, ex); !why.empty()) return why;
  if (!ans.done()) return "unexpected text in the answer";
  // Only the form this writer produces is accepted (no second spelling of the same exchange).
  if (ex.requestText() + " -> " + ex.outcomeText() != text) return "not in the recording's form";
  return "";
}

}  // namespace

// Both the stored form and what ParseExchange compares with its input: "port=01" parses as 1, is
// rendered as "port=1" and the line is refused. Buffer addresses are left out, as they belong to
// one run.
std::string Exchange::requestText() const {
  std::string s = KindName(kind);
  s += ' ';
  s += node;
  if (!IsRequest(kind)) return s;
  s += " code=" + HexNum(code, 8);
  if (kind == Kind::Other) return s;
  if (!readable) return s + " unreadable";
  s += " ioc=" + Num(ioc) + " port=" + Num(port) + " size=" + Num(size);
  if (kind == Kind::Map)
    s += " target=" + HexNum(target, 1) + " bus=" + HexNum(bus, 1) + " handle=" + HexNum(handle, 4);
  if (kind == Kind::Command) {
    s += " timeout=" + Num(timeout) + " sgl=" + Num(sgl) + " reply=" + Num(reply) +
         " in=" + Num(in) + " out=" + Num(out) + " sense=" + Num(sense) +
         " null=" + NullList(nulls);
    if (payload == Payload::Unreadable) s += " payload=unreadable";
    if (payload == Payload::Read) s += " frame=" + Hex(frame) + " data-out=" + Hex(dataOut);
  }
  return s;
}

// A failed call is stored as its errno name alone, without buffers. On success an empty buffer
// still gets its key, as in "sense=", because the parser expects every key.
std::string Exchange::outcomeText() const {
  if (err != 0) return ErrnoName(err);
  std::string s = "ok";
  if (kind == Kind::Info || kind == Kind::Map) s += " block=" + Hex(block);
  if (kind == Kind::Command)
    s += " reply=" + Hex(replyBytes) + " data-in=" + Hex(dataIn) + " sense=" + Hex(senseBytes);
  return s;
}

// Used for messages and not read back. The frame must have four bytes before the function byte at
// index 3 is shown.
std::string Exchange::summary() const {
  std::string s = KindName(kind);
  if (IsRequest(kind) && kind != Kind::Other && readable) s += " ioc=" + Num(ioc);
  if (kind == Kind::Other) s += " " + HexNum(code, 8);
  if (kind == Kind::Command && payload == Payload::Read && frame.size() >= 4)
    s += " function=" + HexNum(frame[3], 2);
  return s + " on " + node;
}

// The first differing byte of two message frames: a reader sees at once which field moved.
std::string FrameDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // If one frame is the start of the other, the loop ends at the shorter length: 128 equal bytes
  // against 132 give "message byte 128".
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i])
    ++i;
  return "message byte " + Num(i);
}

// Compares just the request side; answers and buffer addresses are left out, since a new run has
// its own addresses. Kind comes first because it decides which of the later fields mean anything.
// An empty result means the requests match.
std::string FirstDifference(const Exchange& a, const Exchange& b) {
  if (a.kind != b.kind) return "request kind";
  if (a.node != b.node) return "node";
  if (a.code != b.code) return "request code";
  if (a.readable != b.readable) return "readable argument";
  if (a.ioc != b.ioc) return "IOC number";
  if (a.port != b.port) return "port number";
  if (a.size != b.size) return "block size";
  if (a.target != b.target) return "target";
  if (a.bus != b.bus) return "bus";
  if (a.handle != b.handle) return "device handle";
  // Compared ahead of the sizes so that a changed message is reported by its byte. Two read frames
  // with different sgl values also differ in length, and so are reported here and not as "message
  // size".
  if (a.payload == Payload::Read && b.payload == Payload::Read && a.frame != b.frame)
    return FrameDifference(a.frame, b.frame);
  if (a.timeout != b.timeout) return "timeout";
  if (a.sgl != b.sgl) return "message size";
  if (a.reply != b.reply) return "reply size";
  if (a.in != b.in) return "data-in size";
  if (a.out != b.out) return "data-out size";
  if (a.sense != b.sense) return "sense size";
  if (a.nulls != b.nulls) return "null addresses";
  if (a.payload != b.payload) return "readable message";
  if (a.frame != b.frame) return FrameDifference(a.frame, b.frame);
  if (a.dataOut != b.dataOut) {
    size_t i = 0;
    while (i < a.dataOut.size() && i < b.dataOut.size() && a.dataOut[i] == b.dataOut[i])
      ++i;
    return "data-out byte " + Num(i);
  }
  return "";
}

std::string Serialize(const Recording& r) {
  std::string text = HeaderLine(r) + "\n";
  for (size_t i = 0; i < r.exchanges.size(); ++i) {
    const Exchange& ex = r.exchanges[i];
    text += Num(i + 1) + " " + ex.requestText() + " -> " + ex.outcomeText() + "\n";
  }
  // The right side is computed before anything is appended, so the checksum covers the header and
  // the request lines with their line ends, but not the end line itself.
  text += "end " + Num(r.exchanges.size()) + " checksum=" + HexNum(Fnv1a(text), 16) + "\n";
  return text;
}

namespace {

// What is wrong with one line: a reason the line's number is put before, or (whole) a message
// about the recording as a whole.
struct LineFault {
  std::string why;
  bool whole = false;
};

std::optional<LineFault> Fault(std::string why) {
  return LineFault{std::move(why), false};
}
std::optional<LineFault> WholeFault(std::string why) {
  return LineFault{std::move(why), true};
}

// The header line: the recording's word, the format version this reader knows, the maker and
// the driver.
std::optional<LineFault> ParseHeader(std::string_view line, Recording& out) {
  std::vector<std::string_view> w = SplitWords(line);
  if (w[0] != kHeaderWord)
    return WholeFault("not a recording (the first line is not a recording header)");
  auto version = w.size() > 1 ? ParseNum(w[1], 0xFFFFFFFF) : std::nullopt;
  if (!version) return Fault("malformed header: no format version");
  // Tested before the other words, so that a recording in another format is reported as
  // unsupported and not as malformed.
  if (*version != static_cast<uint64_t>(kFormatVersion))
    return WholeFault("recording format " + std::string(w[1]) + " is not supported (this " +
                      "tamsel-emu reads format " + Num(kFormatVersion) + ")");
  Fields f(std::vector<std::string_view>(w.begin() + 2, w.end()));
  auto maker = f.take("made-by");
  auto driverWord = f.take("driver");
  auto driver = driverWord ? Unword(*driverWord) : std::nullopt;
  if (!maker || !driver || !f.done()) return Fault("malformed header");
  out.maker = std::string(*maker);
  out.driver = *driver;
  // Writing the header again catches other spellings, such as the version "01", which ParseNum
  // reads as 1.
  if (HeaderLine(out) != line) return Fault("malformed header");
  return std::nullopt;
}

// The end line: the number of requests and the checksum of everything before it (before).
std::optional<LineFault> ParseEnd(std::string_view line, std::string_view before,
                                  const Recording& out) {
  std::vector<std::string_view> w = SplitWords(line);
  // w[1] exists because Parse sends just lines that start with "end " here, and the space gives a
  // second word, even if it is empty.
  auto count = ParseNum(w[1], 0xFFFFFFFF);
  if (w.size() != 3 || !count || w[2].compare(0, 9, "checksum=") != 0)
    return Fault("malformed end line");
  // The count is tested before the checksum, so a missing or added request line is reported as
  // such and not as a changed recording.
  if (*count != out.exchanges.size())
    return Fault("the end line counts " + std::string(w[1]) + " requests, the recording holds " +
                 Num(out.exchanges.size()));
  if (line != "end " + Num(out.exchanges.size()) + " checksum=" + HexNum(Fnv1a(before), 16))
    return WholeFault(
        "the recording has been changed since it was made (its checksum does not match)");
  return std::nullopt;
}

// A numbered request line: the next number in turn, then the exchange.
std::optional<LineFault> ParseNumbered(std::string_view line, Recording& out) {
  size_t sp = line.find(' ');
  auto seq = sp == std::string_view::npos ? std::nullopt : ParseNum(line.substr(0, sp), 0xFFFFFFFF);
  if (!seq) return Fault("not a numbered request");
  // The number must be one more than the requests read so far, and in its plain form: "01" for the
  // first request is refused although its value is right.
  if (*seq != out.exchanges.size() + 1 || Num(*seq) != line.substr(0, sp))
    return Fault("request " + std::string(line.substr(0, sp)) + " out of order (expected " +
                 Num(out.exchanges.size() + 1) + ")");
  Exchange ex;
  std::string why = ParseExchange(line.substr(sp + 1), ex);
  if (!why.empty()) return Fault("request " + Num(*seq) + ": " + why);
  out.exchanges.push_back(std::move(ex));
  return std::nullopt;
}

}  // namespace

// Clears out first and fills it line by line, so after a failure it may hold the requests before
// the fault and should not be used.
bool Parse(std::string_view text, Recording& out, std::string& error) {
  out = Recording();
  if (text.empty()) {
    error = "not a recording (the file is empty)";
    return false;
  }
  size_t pos = 0;
  size_t lineNo = 0;
  bool ended = false;
  std::optional<LineFault> fault;
  while (!fault && pos < text.size()) {
    size_t nl = text.find('\n', pos);
    ++lineNo;
    if (nl == std::string_view::npos) {
      fault = lineNo == 1 ? WholeFault("not a recording (no header line)")
                          : Fault("the recording is truncated (its last line has no line end)");
      break;
    }
    std::string_view line = text.substr(pos, nl - pos);
    // Kept because pos moves on to the next line, while the checksum covers the text up to where
    // the end line starts.
    const size_t lineStart = pos;
    pos = nl + 1;
    if (ended) {
      fault = Fault("text after the end line");
    } else if (lineNo == 1) {
      fault = ParseHeader(line, out);
    } else if (line.compare(0, 4, "end ") == 0) {
      fault = ParseEnd(line, text.substr(0, lineStart), out);
      ended = true;
    } else {
      fault = ParseNumbered(line, out);
    }
  }
  if (fault) {
    error = fault->whole ? fault->why : "line " + Num(lineNo) + ": " + fault->why;
    return false;
  }
  // Catches a recording cut off exactly at a line end, which has no faulty line. A header alone is
  // reported as ending after request 0.
  if (!ended) {
    error =
        "the recording is truncated (no end line after request " + Num(out.exchanges.size()) + ")";
    return false;
  }
  return true;
}

bool ReadRecording(const std::string& path, Recording& out, std::string& error) {
  // A recording is text of bounded size: both are checked while it is read, so an endless or
  // sparse file is refused after its first bytes.
  std::string text;
  if (!ReadBoundedText(path, kMaxRecordingBytes, "a recording", text, error)) return false;
  if (!Parse(text, out, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

std::string DriverVersionOf(const std::vector<uint8_t>& infoBlock) {
  constexpr size_t at = offsetof(abi::IocInfo, driverVersion);
  constexpr size_t room = sizeof(abi::IocInfo::driverVersion);
  if (infoBlock.size() < at + room) return "";
  const char* p = reinterpret_cast<const char*>(infoBlock.data() + at);
  // The version field may fill its whole room without a terminating zero, so strnlen stops at the
  // field's end.
  return std::string(p, strnlen(p, room));
}

void Recorder::add(Exchange ex) {
  // The driver comes from the first successful info request that gives a version; later ones do
  // not replace it. This must run before the move below, which takes the block out of ex.
  if (recording_.driver.empty() && ex.kind == Kind::Info && ex.err == 0)
    recording_.driver = DriverVersionOf(ex.block);
  recording_.exchanges.push_back(std::move(ex));
  dirty_ = true;
}

namespace {

// Whether the path reaches a descriptor of the process (/dev/stdout, /dev/fd/N, /proc/self/fd/N,
// directly or through links): such a target is written at the descriptor's own position, so it
// can take the recording only once.
bool ReachesDescriptor(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    if (path.rfind("/dev/fd/", 0) == 0 || path.rfind("/dev/std", 0) == 0 ||
        (path.rfind("/proc/", 0) == 0 && path.find("/fd/") != std::string::npos))
      return true;
    char target[4096];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n < 0) return false;
    target[n] = '\0';
    if (target[0] == '/') {
      path = target;
    } else {
      const size_t slash = path.rfind('/');
      path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
    }
  }
  return false;
}

}  // namespace

bool Recorder::write(std::string& error, bool final) {
  if (!dirty_) return true;
  // The writes after each request go only to a file that is replaced whole each time.
  struct stat st {};
  if (!final &&
      ((::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) || ReachesDescriptor(path_)))
    return true;
  const std::string text = Serialize(recording_);
  if (const int err = tamsel::WriteOutputFile(path_.c_str(), text.data(), text.size()); err != 0) {
    error = path_ + ": " + std::strerror(err);
    return false;
  }
  dirty_ = false;
  return true;
}

// Gives the recorded exchange for the next live request, or null with the reason in why. The
// position moves on just for a match, so after a difference the same exchange is still next. The
// pointer refers into the replayer's own recording and is good as long as that stays unchanged.
const Exchange* Replayer::next(const Exchange& made, std::string& why) {
  // Counts from 1, so the number in a message is the one in front of the request's line in the
  // file.
  const size_t n = used_ + 1;
  if (used_ >= recording_.exchanges.size()) {
    why = "replay: request " + Num(n) + " (" + made.summary() +
          ") is not in the recording, which ends after request " + Num(used_);
    return nullptr;
  }
  const Exchange& recorded = recording_.exchanges[used_];
  std::string field = FirstDifference(made, recorded);
  if (!field.empty()) {
    why = "replay: request " + Num(n) + " differs from the recording: the run made " +
          made.summary() + ", the recording has " + recorded.summary() +
          " (first difference: " + field + ")";
    return nullptr;
  }
  ++used_;
  return &recorded;
}

std::string Replayer::unfinished() const {
  if (used_ == recording_.exchanges.size()) return "";
  // used_ is below the size here, since next raises it just after finding an exchange at that
  // index, so the element read for the summary exists.
  return "replay: the run ended after request " + Num(used_) + " of the " +
         Num(recording_.exchanges.size()) + " recorded; the next was " +
         recording_.exchanges[used_].summary();
}

}  // namespace emu::rec
