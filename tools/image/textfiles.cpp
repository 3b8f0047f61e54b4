// VPD description files and Ethernet settings files: writers, and readers that follow the
// utility's token rules (separators, comments, quoted sections, 49-character tokens).
#include <algorithm>
#include <cstdio>

#include "image.h"

namespace tamsel::image {

namespace {

// A token of exactly 49 characters passes, since the checks use a strict comparison; the 50th
// character makes it too long. The same limit serves the readers and the parameter checks made for
// the writers.
constexpr size_t kMaxToken = 49;
// The largest image in bytes, itself still allowed.
constexpr size_t kMaxVpdImage = 256;

// The description-file tokenizer.
class Tokenizer {
 public:
  // The text ends before its first zero byte, or at the end of the span if it has none. Only a
  // view is kept, so the caller's bytes must outlive the tokenizer.
  explicit Tokenizer(std::span<const uint8_t> text) {
    const auto zero = std::find(text.begin(), text.end(), uint8_t{0});
    text_ = text.first(static_cast<size_t>(zero - text.begin()));
  }

  // Next token into token(); false at the end of the text.
  bool Next() {
    // At the very end this leaves the previous token in place, while separators or a comment that
    // use up the rest clear it. Callers must go by the return value, not by an empty token.
    if (pos_ >= text_.size()) return false;
    SkipSeparators();
    if (pos_ >= text_.size()) {
      token_.clear();
      return false;
    }
    token_.clear();
    while (pos_ < text_.size()) {
      const char c = static_cast<char>(text_[pos_]);
      // The character that ends a token is consumed with it. Neither a tab nor a semicolon is in
      // this list: they count only between tokens, so A;B is a single token.
      if (c == ' ' || c == '\r' || c == '\n' || c == '=') {
        ++pos_;
        break;
      }
      ++pos_;
      // A quoted section adds its characters, separators included, without the quotes and does not
      // end the token: AB"C D"E gives ABC DE. An unclosed section runs to the end of the text, and
      // "" on its own gives an empty token that still counts as one.
      if (c == '"') {
        while (pos_ < text_.size() && text_[pos_] != '"')
          token_.push_back(static_cast<char>(text_[pos_++]));
        if (pos_ < text_.size()) ++pos_;
        continue;
      }
      token_.push_back(c);
    }
    return true;
  }
  const std::string& token() const { return token_; }
  // The token itself is never cut, so callers decide what an overlong one means.
  bool tooLong() const { return token_.size() > kMaxToken; }

 private:
  // The equals sign is skipped like a blank, so NAME=VALUE and NAME = VALUE give the same two
  // tokens. After a comment the loop goes on, which takes in blank lines and further comments in
  // one call.
  void SkipSeparators() {
    while (pos_ < text_.size()) {
      const char c = static_cast<char>(text_[pos_]);
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '=') {
        ++pos_;
      } else if (c == ';') {
        while (pos_ < text_.size() && text_[pos_] != '\n')
          ++pos_;
        if (pos_ < text_.size()) ++pos_;
      } else {
        break;
      }
    }
  }

  std::span<const uint8_t> text_;
  size_t pos_ = 0;
  std::string token_;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The utility's hexadecimal conversion, low word only. `split` tells that the text is long
// enough (9 to 16 characters) for its leading digits to go into the high word instead.
struct Hex {
  // When this is false the other two members keep their defaults and mean nothing.
  bool ok = false;
  uint32_t low = 0;
  bool split = false;
};
// The length tests count a 0x prefix, but the digits are taken without it. So 0x1234567, nine
// characters with seven digits, sets split and gives a low word of 0, while 123456789 gives 9. An
// empty text or a bare 0x converts to 0 with ok set.
Hex ConvertHexLow(std::string_view text) {
  Hex h;
  const size_t n = text.size();
  std::string_view digits = text;
  if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
    digits.remove_prefix(2);
  if (n > 16) return h;
  for (char c : digits)
    if (HexDigit(c) < 0) return h;
  h.ok = true;
  std::string_view lowDigits = digits;
  if (n > 8) {
    h.split = true;
    // At most sixteen characters get this far, so no more than eight digits remain here and the
    // 32-bit result cannot overflow.
    lowDigits = digits.size() > 8 ? digits.substr(8) : std::string_view{};
  }
  for (char c : lowDigits)
    h.low = h.low * 16 + static_cast<uint32_t>(HexDigit(c));
  return h;
}

// Nothing is escaped: a double quote inside the text would close the section early, which is why
// the parameter checks refuse one.
std::string Quoted(std::string_view s) {
  std::string q;
  q.reserve(s.size() + 2);
  q += '"';
  q += s;
  q += '"';
  return q;
}
// A token written bare when it can stand alone, quoted otherwise.
std::string Bare(std::string_view s) {
  // An empty text must be quoted too, because written bare it would vanish and the reader would
  // take the next word as the value.
  const bool plain = !s.empty() && s.find_first_of(" \t\r\n=;\"") == std::string_view::npos;
  return plain ? std::string(s) : Quoted(s);
}

// The result brings the sum of all bytes, itself included, to a multiple of 256. A sum of 0x1234
// gives 0x100 - 0x34 = 0xCC; a sum whose low byte is 0 gives 0x100, which the cast turns into 0.
uint8_t Checksum(const Bytes& image) {
  unsigned sum = 0;
  for (uint8_t b : image)
    sum += b;
  return static_cast<uint8_t>(0x100 - (sum & 0xFF));
}

// ---- VPD reader ----------------------------------------------------------------------------

class VpdReader {
 public:
  // The result is filled in place while reading, so it must outlive the reader.
  VpdReader(std::span<const uint8_t> text, VpdFileInfo& out) : tk_(text), out_(out) {}

  // The identifier section must come first; after it, entries are dispatched by name, and each
  // handler consumes its own tokens. A failed entry clears ok but reading goes on, so one run can
  // report several problems. Bytes appended before a failure stay in the image.
  void Run() {
    if (!IdSection()) {
      Problem("identifier section (LR_ID_STRING_TAG, LR_ID_STRING_LENGTH, LR_ID_STRING) not found");
      return Finish(false);
    }
    bool ok = true;
    while (Next()) {
      const std::string t = tk_.token();
      if (t == "VPD_KEYWORD") {
        if (!Keyword()) ok = false;
      } else if (t == "LR_VPD_TAG") {
        if (!Area()) {
          Problem("VPD area header (LR_VPD_TAG, LR_VPD_LENGTH) incomplete");
          ok = false;
        }
      } else if (t == "SR_END_TAG") {
        // The end tag adds its byte but does not stop the loop, so entries after it are still
        // read.
        out_.image.push_back(0x78);
      } else {
        // An unknown word ends the reading without making the result fail; the caller learns of it
        // through stoppedAt.
        out_.stoppedAt = t;
        break;
      }
    }
    Finish(ok);
  }

 private:
  // An overlong token is reported and still handed on, so parsing keeps its place; the flag makes
  // the final result fail.
  bool Next() {
    if (!tk_.Next()) return false;
    if (tk_.tooLong()) {
      Problem("token \"" + tk_.token().substr(0, kMaxToken) + "...\" is longer than 49 characters");
      tooLong_ = true;
    }
    return true;
  }
  // Adding a problem does not by itself fail the result: the code that reports one must also
  // return false, clear ok or set tooLong_. Notes never affect the result.
  void Problem(std::string text) { out_.problems.push_back(std::move(text)); }
  void Note(std::string text) { out_.notes.push_back(std::move(text)); }
  void PassedOver() { Note("token \"" + tk_.token() + "\" passed over"); }

  // A number: the text from its third character on, hexadecimal.
  std::optional<uint32_t> Number(std::string_view name) {
    const std::string& t = tk_.token();
    // With two characters or fewer nothing is left to convert, so a plain 82 reads as 0 and is
    // only noted.
    if (t.size() <= 2) {
      Note(std::string(name) + " value \"" + t +
           "\" reads as 0: its first two characters are skipped");
      return 0u;
    }
    // The first two characters are dropped without a look at what they are: 0x82 gives 0x82, but
    // 1234 gives 0x34.
    const Hex h = ConvertHexLow(std::string_view(t).substr(2));
    if (!h.ok) {
      Note(std::string(name) + " value \"" + t + "\" is not a hexadecimal number");
      return std::nullopt;
    }
    if (h.split)
      Note(std::string(name) + " value \"" + t +
           "\" is too long: only its digits after the eighth count");
    return h.low;
  }
  void Append(std::string_view chars) {
    out_.image.insert(out_.image.end(), chars.begin(), chars.end());
  }
  // The low byte goes first and bits above the sixteenth are dropped: 0x1234 is stored as 34 12.
  void Append16(uint32_t v) {
    out_.image.push_back(static_cast<uint8_t>(v));
    out_.image.push_back(static_cast<uint8_t>(v >> 8));
  }

  // The three entries are accepted only in this order, with stage telling which one is awaited;
  // other words are noted and passed over. Each value goes into the image as soon as it is read,
  // and only the text entry brings success.
  bool IdSection() {
    int stage = 0;
    size_t idStart = 0;
    uint32_t idLength = 0;
    while (Next()) {
      const std::string t = tk_.token();
      if (stage == 0 && t == "LR_ID_STRING_TAG") {
        if (!Next()) return false;
        const auto v = Number("LR_ID_STRING_TAG");
        // The bad value has been consumed but stage stays, so the section can still succeed if the
        // same name comes again with a good value.
        if (!v) continue;
        if ((*v & 0xFF) != 0x82)
          Note("identifier tag is not 0x82; the stored VPD will not be shown");
        out_.image.push_back(static_cast<uint8_t>(*v));
        stage = 1;
      } else if (stage == 1 && t == "LR_ID_STRING_LENGTH") {
        if (!Next()) return false;
        const auto v = Number("LR_ID_STRING_LENGTH");
        if (!v) continue;
        // Masked to the two bytes that are stored, so that the comparison with the text uses the
        // length as it stands in the image.
        idLength = *v & 0xFFFF;
        Append16(*v);
        stage = 2;
      } else if (stage == 2 && t == "LR_ID_STRING") {
        if (!Next()) return false;
        idStart = out_.image.size();
        Append(tk_.token());
        // A mismatch is noted and not refused: the image keeps the stated length and the full text
        // side by side.
        if (out_.image.size() - idStart != idLength) {
          char line[120];
          std::snprintf(line, sizeof line,
                        "identifier text has %zu characters, its stated length is 0x%X",
                        out_.image.size() - idStart, idLength);
          Note(line);
        }
        return true;
      } else {
        PassedOver();
      }
    }
    return false;
  }

  // Called with LR_VPD_TAG as the current token. It reads only the area's tag and length; the
  // keywords that follow are handled by Run as separate entries.
  bool Area() {
    int stage = 0;
    bool first = true;
    // The first pass must work on the token Run has already read; calling Next there would lose
    // the tag name.
    while (first || Next()) {
      first = false;
      const std::string t = tk_.token();
      if (stage == 0 && t == "LR_VPD_TAG") {
        if (!Next()) {
          Problem("LR_VPD_TAG without a value");
          return false;
        }
        const auto v = Number("LR_VPD_TAG");
        if (!v) continue;
        out_.image.push_back(static_cast<uint8_t>(*v));
        stage = 1;
      } else if (stage == 1 && t == "LR_VPD_LENGTH") {
        // No report is made here, because Run adds one for a header that comes back incomplete.
        if (!Next()) return false;
        const auto v = Number("LR_VPD_LENGTH");
        if (!v) continue;
        Append16(*v);
        return true;
      } else {
        PassedOver();
      }
    }
    return false;
  }

  // Called with VPD_KEYWORD as the current token. The keyword, its length byte and its data are
  // appended in that order, so a failure part way leaves the earlier pieces in the image and Run
  // continues with the next token.
  bool Keyword() {
    if (!Next()) {
      Problem("VPD_KEYWORD without a value");
      return false;
    }
    // A copy is needed, since later calls of Next overwrite the token and the messages still name
    // the keyword.
    const std::string keyword = tk_.token();
    Append(keyword);
    int stage = 1;
    uint32_t length = 0;
    char line[200];
    while (Next()) {
      const std::string t = tk_.token();
      if (stage == 1 && t == "VPD_LENGTH") {
        if (!Next()) {
          Problem("keyword " + keyword + ": VPD_LENGTH without a value");
          return false;
        }
        const auto v = Number("VPD_LENGTH");
        // Unlike the tag and area headers, which wait for another try, a bad length gives up the
        // entry at once.
        if (!v) {
          Problem("keyword " + keyword + ": VPD_LENGTH is not a number");
          return false;
        }
        // The whole number is kept for the checks below, though only its low byte goes into the
        // image.
        length = *v;
        out_.image.push_back(static_cast<uint8_t>(length));
        stage = 2;
      } else if (stage == 2 && t == "VPD_DATA") {
        if (!Next()) {
          Problem("keyword " + keyword + ": VPD_DATA without a value");
          return false;
        }
        const std::string& data = tk_.token();
        // Quotes are gone by now, so a quoted "RESERVED" is special as well. CheckVpdParams
        // refuses such a text for that reason.
        if (data == "RESERVED") {
          if (length > 0xFF) {
            std::snprintf(line, sizeof line, "keyword %s: RESERVED length 0x%X is more than 0xFF",
                          keyword.c_str(), length);
            Problem(line);
            return false;
          }
          // The length counts zero bytes to add, and a length of 0 adds none.
          out_.image.insert(out_.image.end(), length, 0);
        } else if (data == "CHECKSUM") {
          // The sum covers everything appended so far, from the identifier tag to this entry's own
          // length byte. One byte is added whatever length was stated.
          out_.image.push_back(Checksum(out_.image));
        } else if (data.size() == length) {
          // Text must match the stated length exactly: 1000 needs 0x04.
          Append(data);
        } else {
          std::snprintf(line, sizeof line,
                        "keyword %s: value \"%s\" has length 0x%zX, expected 0x%X", keyword.c_str(),
                        data.substr(0, kMaxToken).c_str(), data.size(), length);
          Problem(line);
          return false;
        }
        return true;
      } else {
        PassedOver();
      }
    }
    Problem("keyword " + keyword + ": entry incomplete at the end of the file");
    return false;
  }

  // Both ways out of Run pass through here, the one place where ok is set. An image of 256 bytes
  // passes; a longer one is reported but left uncut.
  void Finish(bool ok) {
    if (out_.image.size() > kMaxVpdImage) {
      char line[100];
      std::snprintf(line, sizeof line, "VPD image of %zu bytes is longer than 256 bytes",
                    out_.image.size());
      Problem(line);
      ok = false;
    }
    out_.ok = ok && !tooLong_;
  }

  Tokenizer tk_;
  VpdFileInfo& out_;
  // Once set it is never cleared, so a single overlong token anywhere fails the whole file.
  bool tooLong_ = false;
};

// ---- Ethernet reader -----------------------------------------------------------------------

enum class EthKind { HostName, Flags, MediaState, Mac, Ipv6, Address };
// A row ties a name in the file to the way its value is read. The field text is used only in the
// descriptions of addresses.
struct EthName {
  std::string_view name;
  EthKind kind;
  std::string_view field;
};
// Names must match exactly, case included. One that is not in this table ends the reading in
// ParseEthFile.
constexpr EthName kEthNames[] = {
    {"EP_HOST_NAME", EthKind::HostName, "HostName"},
    {"EP_FLAGS", EthKind::Flags, "Flags"},
    {"EP_MEDIASTATE_FLAGS", EthKind::MediaState, "MediaState"},
    {"EP_MAC_ADDRESS", EthKind::Mac, "MacAddress"},
    {"EP_IPV6", EthKind::Ipv6, "IPv6 selector"},
    {"EP_STATIC_IP_ADDRESS", EthKind::Address, "StaticIpAddress"},
    {"EP_STATIC_SUBNET_MASK", EthKind::Address, "StaticSubnetMask"},
    {"EP_STATIC_GATEWAY_ADDRESS", EthKind::Address, "StaticGatewayIpAddress"},
    {"EP_STATIC_DNS1_ADDRESS", EthKind::Address, "StaticDNS1IpAddress"},
    {"EP_STATIC_DNS2_ADDRESS", EthKind::Address, "StaticDNS2IpAddress"},
};

// Empty parts are kept, and even an empty text yields one part: 1..2 gives 1, an empty part and 2.
// The address checks rely on this for their counts. The parts are views into s and must not
// outlive it.
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = s.find(sep, start);
    parts.push_back(
        s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

// An empty group is refused as well. The value fits as long as maxDigits is at most 8; the callers
// pass 2 or 4.
std::optional<uint32_t> HexGroup(std::string_view s, size_t maxDigits) {
  if (s.empty() || s.size() > maxDigits) return std::nullopt;
  uint32_t v = 0;
  for (char c : s) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  return v;
}

// Three digits at most keep the value under 1000, so it cannot overflow before the comparison.
// Leading zeros do not mean octal: 010 is 10.
std::optional<uint32_t> DecimalPart(std::string_view s, uint32_t max) {
  if (s.empty() || s.size() > 3) return std::nullopt;
  uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  if (v > max) return std::nullopt;
  return v;
}

bool IsIpv4(std::string_view s) {
  const auto parts = Split(s, '.');
  if (parts.size() != 4) return false;
  return std::all_of(parts.begin(), parts.end(),
                     [](std::string_view p) { return DecimalPart(p, 255).has_value(); });
}
// Only the full form with eight groups passes. The short form ::1 splits into three parts, two of
// them empty, and is refused.
bool IsIpv6(std::string_view s) {
  const auto parts = Split(s, ':');
  if (parts.size() != 8) return false;
  return std::all_of(parts.begin(), parts.end(),
                     [](std::string_view p) { return HexGroup(p, 4).has_value(); });
}
// An octet may have one digit or two, so 0:1:2:3:4:5 passes.
bool IsMac(std::string_view s) {
  const auto parts = Split(s, ':');
  if (parts.size() != 6) return false;
  return std::all_of(parts.begin(), parts.end(),
                     [](std::string_view p) { return HexGroup(p, 2).has_value(); });
}

// Describes one value and changes nothing outside its arguments. The problem text is set only when
// the value is refused, so the caller must pass it in empty. The ipv6 argument matters for address
// entries alone.
std::string EthMeaning(const EthName& n, const std::string& value, bool ipv6,
                       std::string& problem) {
  char line[200];
  switch (n.kind) {
    case EthKind::HostName:
      // The cut shows only in the description and is not a problem; the caller keeps the full
      // value.
      if (value.size() > 32)
        return "HostName \"" + value.substr(0, 32) + "\" (cut to 32 characters)";
      return "HostName \"" + value + "\"";
    case EthKind::Flags:
    case EthKind::MediaState: {
      // The whole token is converted here, so the prefix is optional: 0x82 and 82 both give 0x82,
      // unlike in the VPD reader's Number.
      const Hex h = ConvertHexLow(value);
      if (!h.ok) {
        problem = std::string(n.name) + " value \"" + value + "\" is not a hexadecimal number";
        return "refused";
      }
      if (h.split) {
        problem = std::string(n.name) + " value \"" + value +
                  "\" is too long: 0x with 7 or more digits is misread";
        return "refused";
      }
      if (n.kind == EthKind::Flags)
        std::snprintf(line, sizeof line, "Flags = 0x%08X", h.low);
      else
        std::snprintf(line, sizeof line, "MediaState = 0x%02X", h.low & 0xFF);
      return line;
    }
    case EthKind::Mac: {
      if (!IsMac(value)) {
        problem = "EP_MAC_ADDRESS value \"" + value +
                  "\" is not six hexadecimal octets separated by colons";
        return "refused";
      }
      const auto parts = Split(value, ':');
      std::string out = "MacAddress bytes";
      // The octets are listed last to first: 00:11:22:33:44:55 is shown as 55 44 33 22 11 00. The
      // index is unsigned, so it is tested before it is lowered; a test for i >= 0 would never end
      // the loop.
      for (size_t i = 6; i-- > 0;) {
        std::snprintf(line, sizeof line, " %02X", *HexGroup(parts[i], 2));
        out += line;
      }
      return out;
    }
    case EthKind::Ipv6: {
      uint32_t v = 0;
      for (char c : value) {
        const int d = HexDigit(c);  // decimal digits; letters count as 10 to 15
        // The first character that is no hexadecimal digit ends the number: 0x1 stops at the x and
        // gives 0, hence IPv4, while A gives 10.
        if (d < 0) break;
        v = v * 10 + static_cast<uint32_t>(d);
      }
      // Only the low byte decides, so 257 selects IPv6 as 1 does. ParseEthFile compares against
      // this exact wording, so the two places must change together.
      return (v & 0xFF) == 1 ? "addresses that follow are IPv6" : "addresses that follow are IPv4";
    }
    case EthKind::Address: {
      if (ipv6) {
        if (!IsIpv6(value)) {
          problem = std::string(n.name) + " value \"" + value +
                    "\" is not eight colon-separated IPv6 groups";
          return "refused";
        }
        const auto g = Split(value, ':');
        uint32_t w[4];
        // Each word takes two groups, the first pair going to the highest index. For
        // 2001:db8:0:0:0:0:0:1, w[3] is 20010DB8 and w[0] is 00000001. The groups can be
        // dereferenced because IsIpv6 has already accepted them.
        for (int i = 0; i < 4; ++i)
          w[3 - i] = (*HexGroup(g[2 * i], 4) << 16) | *HexGroup(g[2 * i + 1], 4);
        std::snprintf(line, sizeof line, "%s IPv6Addr[3..0] = %08X %08X %08X %08X",
                      std::string(n.field).c_str(), w[3], w[2], w[1], w[0]);
        return line;
      }
      if (!IsIpv4(value)) {
        problem = std::string(n.name) + " value \"" + value + "\" is not a dotted IPv4 address";
        return "refused";
      }
      const auto p = Split(value, '.');
      const uint32_t v = (*DecimalPart(p[0], 255) << 24) | (*DecimalPart(p[1], 255) << 16) |
                         (*DecimalPart(p[2], 255) << 8) | *DecimalPart(p[3], 255);
      std::snprintf(line, sizeof line, "%s IPv4Addr = 0x%08X", std::string(n.field).c_str(), v);
      return line;
    }
  }
  return {};
}

}  // namespace

// ---- VPD ------------------------------------------------------------------------------------

std::vector<VpdArea> DefaultVpdAreas(std::string_view serial) {
  // Lengths are left unset wherever they can be worked out from the data. The checksum entry
  // stands last in its area because it covers only the bytes before it.
  VpdArea ro;
  ro.tag = 0x90;
  ro.keywords = {{"PN", VpdData::Text, "Z3-25097-01", {}},
                 {"EC", VpdData::Text, "A", {}},
                 {"SN", VpdData::Text, std::string(serial), {}},
                 {"MN", VpdData::Text, "1000", {}},
                 {"RV", VpdData::Checksum, "", {}}};
  VpdArea rw;
  rw.tag = 0x91;
  // Reserved space has no text to measure, so its length must be given: fifteen zero bytes.
  rw.keywords = {{"RW", VpdData::Reserved, "", uint8_t{0x0F}}};
  return {ro, rw};
}

namespace {
// An empty list means the default areas, so a list without areas cannot be asked for. The result
// refers either to p or to storage, and both must live as long as it is used.
const std::vector<VpdArea>& AreasOf(const VpdParams& p, std::vector<VpdArea>& storage) {
  if (!p.areas.empty()) return p.areas;
  storage = DefaultVpdAreas();
  return storage;
}
// A given length wins even if it differs from the data. Otherwise text is measured and capped at
// 255 to fit the length byte, and reserved space without a length gets 0.
uint8_t KeywordLength(const VpdKeyword& k) {
  if (k.length) return *k.length;
  switch (k.kind) {
    case VpdData::Text:
      return static_cast<uint8_t>(std::min<size_t>(k.data.size(), 0xFF));
    case VpdData::Checksum:
      return 1;
    case VpdData::Reserved:
      return 0;
  }
  return 0;
}
// Counts the bytes BuildVpdImage really writes. Text counts in full even when a different length
// is stated for it, so this can differ from KeywordLength.
size_t KeywordDataBytes(const VpdKeyword& k) {
  switch (k.kind) {
    case VpdData::Text:
      return k.data.size();
    case VpdData::Checksum:
      return 1;
    case VpdData::Reserved:
      return KeywordLength(k);
  }
  return 0;
}
uint16_t AreaLength(const VpdArea& a) {
  if (a.length) return *a.length;
  size_t n = 0;
  // The extra 1 is the length byte of the entry. The default read-write area gives 2 + 1 + 15 =
  // 18, or 0x12.
  for (const VpdKeyword& k : a.keywords)
    n += k.keyword.size() + 1 + KeywordDataBytes(k);
  return static_cast<uint16_t>(n);
}
}  // namespace

// Checks nothing itself; CheckVpdParams calls it to measure the size. Bytes must be appended in
// their final order, because a checksum entry sums whatever is already there.
Bytes BuildVpdImage(const VpdParams& p) {
  std::vector<VpdArea> storage;
  const auto& areas = AreasOf(p, storage);
  Bytes img;
  // A given length replaces the measured one in the header only; the text is still written in
  // full.
  const uint16_t idLen = p.idLength.value_or(static_cast<uint16_t>(p.idString.size()));
  img.push_back(p.idTag);
  img.push_back(static_cast<uint8_t>(idLen));
  img.push_back(static_cast<uint8_t>(idLen >> 8));
  img.insert(img.end(), p.idString.begin(), p.idString.end());
  for (const VpdArea& a : areas) {
    const uint16_t len = AreaLength(a);
    img.push_back(a.tag);
    img.push_back(static_cast<uint8_t>(len));
    img.push_back(static_cast<uint8_t>(len >> 8));
    for (const VpdKeyword& k : a.keywords) {
      img.insert(img.end(), k.keyword.begin(), k.keyword.end());
      img.push_back(KeywordLength(k));
      switch (k.kind) {
        case VpdData::Text:
          img.insert(img.end(), k.data.begin(), k.data.end());
          break;
        case VpdData::Reserved:
          img.insert(img.end(), KeywordLength(k), 0);
          break;
        case VpdData::Checksum:
          // The keyword and length byte must already be in place, since the reader computes its
          // sum at the same point. The sum is taken before its own byte is added.
          img.push_back(Checksum(img));
          break;
      }
    }
  }
  if (p.endTag) img.push_back(0x78);
  return img;
}

// Returns the first problem found, or an empty text. The limits on quotes and length are those the
// reader needs to get each text back as one token.
std::string CheckVpdParams(const VpdParams& p) {
  std::vector<VpdArea> storage;
  const auto& areas = AreasOf(p, storage);
  auto bad = [](const std::string& s) {
    return s.find('"') != std::string::npos || s.size() > kMaxToken;
  };
  if (bad(p.idString))
    return "identifier text holds a double quote or is longer than 49 characters";
  for (const VpdArea& a : areas)
    for (const VpdKeyword& k : a.keywords) {
      if (bad(k.keyword) || k.keyword.empty())
        return "keyword \"" + k.keyword + "\" is empty, holds a double quote or is too long";
      if (k.kind == VpdData::Text && bad(k.data))
        return "value of " + k.keyword + " holds a double quote or is longer than 49 characters";
      if (k.kind == VpdData::Text && (k.data == "RESERVED" || k.data == "CHECKSUM"))
        return "value of " + k.keyword + " reads as the special value " + k.data;
    }
  // The size is tested last, on an image built for the purpose, so it includes default areas and
  // the end tag.
  const size_t n = BuildVpdImage(p).size();
  if (n > kMaxVpdImage)
    return "the VPD image would be " + std::to_string(n) + " bytes, more than 256";
  return {};
}

// Entries follow the same order as in BuildVpdImage and take their lengths from the same helpers,
// which keeps the file and the image in step.
std::string BuildVpdFile(const VpdParams& p) {
  std::vector<VpdArea> storage;
  const auto& areas = AreasOf(p, storage);
  const bool oneLine = p.style == VpdStyle::OneLine;
  const char* sep = p.style == VpdStyle::EqualsSigns ? "=" : " ";
  std::string out;
  char num[16];
  auto item = [&](std::string_view name, const std::string& value) {
    out += name;
    if (!value.empty() || name != "SR_END_TAG") {
      out += sep;
      out += value;
    }
    out += oneLine ? " " : "\n";
  };
  // The prefix is required, because the reader drops the first two characters of a number. The
  // width only pads: 12 with width 4 becomes 0x000C. The buffer is shared between calls, so a
  // string copy is returned.
  auto hex = [&num](unsigned v, int width) {
    std::snprintf(num, sizeof num, "0x%0*X", width, v);
    return std::string(num);
  };
  // This comment gets its own line even in the one-line style; without the line end it would
  // swallow every entry after it.
  if (p.comments) out += "; Vital Product Data for " + p.idString + "\n";
  item("LR_ID_STRING_TAG", hex(p.idTag, 2));
  item("LR_ID_STRING_LENGTH",
       hex(p.idLength.value_or(static_cast<uint16_t>(p.idString.size())), 4));
  item("LR_ID_STRING", Quoted(p.idString));
  for (const VpdArea& a : areas) {
    // Left out in the one-line style, where a comment would hide the rest of the entries.
    if (p.comments && !oneLine) out += a.tag == 0x91 ? "; read-write area\n" : "; read-only area\n";
    item("LR_VPD_TAG", hex(a.tag, 2));
    item("LR_VPD_LENGTH", hex(AreaLength(a), 4));
    for (const VpdKeyword& k : a.keywords) {
      item("VPD_KEYWORD", Bare(k.keyword));
      item("VPD_LENGTH", hex(KeywordLength(k), 2));
      switch (k.kind) {
        case VpdData::Text:
          item("VPD_DATA", Quoted(k.data));
          break;
        case VpdData::Reserved:
          item("VPD_DATA", "RESERVED");
          break;
        case VpdData::Checksum:
          item("VPD_DATA", "CHECKSUM");
          break;
      }
    }
  }
  if (p.endTag) {
    out += "SR_END_TAG";
    out += "\n";
  } else if (oneLine) {
    // The last entry ended in a space, so the line still has to be closed.
    out += "\n";
  }
  return out;
}

namespace {

// The utility reads an Ethernet settings file only when it is plain text up to its first zero
// byte, where the text ends: printable ASCII, tabs and line ends. The first other byte before it
// (a control byte, one above 0x7E), as a problem; empty for a plain text.
std::string NotPlainText(std::span<const uint8_t> text) {
  // Bytes after the first zero are not looked at, matching where Tokenizer stops. A file that
  // starts with a UTF-8 byte order mark is refused at offset 0 for its 0xEF.
  for (size_t i = 0; i < text.size() && text[i] != 0; ++i) {
    const uint8_t b = text[i];
    if (b == '\t' || b == '\r' || b == '\n' || (b >= 0x20 && b <= 0x7E)) continue;
    char problem[80];
    std::snprintf(problem, sizeof problem, "not plain text: byte 0x%02X at offset %zu", b, i);
    return problem;
  }
  return {};
}

}  // namespace

VpdFileInfo ParseVpdFile(std::span<const uint8_t> text) {
  VpdFileInfo info;
  VpdReader(text, info).Run();
  return info;
}

// ---- Ethernet -------------------------------------------------------------------------------

std::string CheckEthParams(const EthParams& p) {
  // A name of 33 to 49 characters passes here, though EthMeaning describes it as cut to 32.
  if (p.hostName && (p.hostName->find('"') != std::string::npos || p.hostName->size() > kMaxToken))
    return "host name holds a double quote or is longer than 49 characters";
  const std::optional<std::string>* addrs[] = {&p.ipAddress, &p.subnetMask, &p.gateway, &p.dns1,
                                               &p.dns2};
  // Unset addresses are skipped. One flag decides the form of all five, so the two address
  // families cannot be mixed.
  for (const auto* a : addrs)
    if (*a && !(p.ipv6 ? IsIpv6(**a) : IsIpv4(**a)))
      return "address \"" + **a +
             (p.ipv6 ? "\" is not eight colon-separated groups"
                     : "\" is not a dotted IPv4 address");
  return {};
}

// Values are written as given, so CheckEthParams has to be asked first. Settings that are not
// present produce no line.
std::string BuildEthFile(const EthParams& p) {
  std::string out = "; Ethernet interface settings\n";
  char line[80];
  if (p.hostName) out += "EP_HOST_NAME " + Quoted(*p.hostName) + "\n";
  // 0xFFFFFF still fits in eight characters with its prefix; 0x1000000 would need nine and is
  // written as 01000000.
  if (p.flags) {
    // "0x" with seven or eight digits would be misread, so long values go without the prefix.
    std::snprintf(line, sizeof line, *p.flags < 0x1000000 ? "EP_FLAGS 0x%X\n" : "EP_FLAGS %08X\n",
                  *p.flags);
    out += line;
  }
  if (p.mediaState) {
    std::snprintf(line, sizeof line, "EP_MEDIASTATE_FLAGS 0x%02X\n", *p.mediaState);
    out += line;
  }
  if (p.mac) {
    const auto& m = *p.mac;
    std::snprintf(line, sizeof line, "EP_MAC_ADDRESS %02X:%02X:%02X:%02X:%02X:%02X\n", m[0], m[1],
                  m[2], m[3], m[4], m[5]);
    out += line;
  }
  // This must stand before the addresses, because the reader starts out expecting IPv4 and
  // switches only for the entries that follow.
  if (p.ipv6) out += "EP_IPV6 1\n";
  const struct {
    const char* name;
    const std::optional<std::string>* value;
  } addrs[] = {{"EP_STATIC_IP_ADDRESS", &p.ipAddress},
               {"EP_STATIC_SUBNET_MASK", &p.subnetMask},
               {"EP_STATIC_GATEWAY_ADDRESS", &p.gateway},
               {"EP_STATIC_DNS1_ADDRESS", &p.dns1},
               {"EP_STATIC_DNS2_ADDRESS", &p.dns2}};
  for (const auto& a : addrs)
    if (*a.value) out += std::string(a.name) + " " + **a.value + "\n";
  return out;
}

// The text is read as strict pairs of name and value. The address family is the only state carried
// from one pair to the next.
EthFileInfo ParseEthFile(std::span<const uint8_t> text) {
  EthFileInfo info;
  if (std::string problem = NotPlainText(text); !problem.empty()) {
    info.problems.push_back(std::move(problem));
    return info;
  }
  Tokenizer tk(text);
  bool ipv6 = false;
  while (tk.Next()) {
    // Copied because reading the value overwrites the token.
    const std::string name = tk.token();
    const EthName* known = nullptr;
    for (const EthName& n : kEthNames)
      if (n.name == name) known = &n;
    if (!known) {
      // Settings read before the unknown name are kept, and no problem is added for it.
      info.stoppedAt = name;
      break;
    }
    if (!tk.Next()) {
      // Only the two flag kinds report a missing value; after any other name the reading simply
      // ends.
      if (known->kind == EthKind::Flags || known->kind == EthKind::MediaState)
        info.problems.push_back(name + " without a value at the end of the file");
      break;
    }
    EthSetting s;
    s.name = name;
    s.value = tk.token();
    if (tk.tooLong()) info.problems.push_back(name + " value is longer than 49 characters");
    std::string problem;
    s.meaning = EthMeaning(*known, s.value, ipv6, problem);
    if (!problem.empty()) info.problems.push_back(problem);
    // A later EP_IPV6 entry can switch back to IPv4, and addresses already read keep their
    // description.
    if (known->kind == EthKind::Ipv6) ipv6 = s.meaning == "addresses that follow are IPv6";
    // Refused values are listed too, with the word refused as their meaning and the reason among
    // the problems.
    info.settings.push_back(std::move(s));
  }
  return info;
}

}  // namespace tamsel::image
