/*
 * Turns a text into a tree of JsonValue by recursive descent and looks members up in that tree.
 * ParseJson sets a Parser on the caller's text; Document calls Value, which picks a reader by the
 * first byte, and Object and Array call Value again for what they hold. Each of these readers
 * starts with pos_ on its first byte and on success leaves it just past its last. A failure
 * returns false up through the callers, with pos_ left where reading stopped for the message.
 */
#include "json.h"

#include <cmath>
#include <cstdlib>

namespace tamsel::metrics {

// A member written as null gives a pointer to a Null value, while a missing one gives nullptr, so
// callers may have to test both. The pointer leads into this value's own map and is good only
// while that member stays there.
const JsonValue* JsonValue::Find(std::string_view name) const {
  if (kind != Kind::Object) {
    return nullptr;
  }
  auto it = members.find(name);
  return it == members.end() ? nullptr : &it->second;
}

namespace {

// Values nested more deeply than this are refused, so a hostile document cannot exhaust the stack.
constexpr int kMaxDepth = 64;

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  bool Document(JsonValue& out, std::string& error) {
    SkipSpace();
    if (!Value(out, 0)) {
      error = Describe();
      return false;
    }
    SkipSpace();
    if (pos_ != text_.size()) {
      Fail("text after the document");
      error = Describe();
      return false;
    }
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  std::string reason_;

  std::string Describe() const { return reason_ + " at byte " + std::to_string(pos_); }

  // Returns false so that a reader can fail in one statement. The first reason is kept, and
  // Describe adds the position only once the parse has ended.
  bool Fail(const char* reason) {
    if (reason_.empty()) {
      reason_ = reason;
    }
    return false;
  }

  void SkipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }

  // Compares only as many bytes as the word has. For "truest" it succeeds and leaves "st" unread,
  // which the caller then refuses because it wants a comma, a closing bracket or the end.
  bool Literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) {
      return Fail("unknown word");
    }
    pos_ += word.size();
    return true;
  }

  bool Value(JsonValue& out, int depth) {
    // The outermost value is at depth 0, so 64 arrays inside one another pass when the innermost
    // is empty, while a value inside the 64th would be at depth 64 and is refused.
    if (depth >= kMaxDepth) {
      return Fail("nesting too deep");
    }
    if (pos_ >= text_.size()) {
      return Fail("unexpected end of the document");
    }
    switch (text_[pos_]) {
      case '{':
        return Object(out, depth);
      case '[':
        return Array(out, depth);
      case '"':
        out.kind = JsonValue::Kind::String;
        return String(out.text);
      case 't':
        out.kind = JsonValue::Kind::Bool;
        out.boolean = true;
        return Literal("true");
      case 'f':
        out.kind = JsonValue::Kind::Bool;
        out.boolean = false;
        return Literal("false");
      case 'n':
        out.kind = JsonValue::Kind::Null;
        return Literal("null");
      default:
        // Bytes that start no other value land here too, so the ']' in "[1,]" is reported by
        // Number as a missing value.
        return Number(out);
    }
  }

  bool Object(JsonValue& out, int depth) {
    out.kind = JsonValue::Kind::Object;
    ++pos_;
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      SkipSpace();
      if (pos_ >= text_.size() || text_[pos_] != '"') {
        return Fail("expected a member name");
      }
      std::string name;
      if (!String(name)) {
        return false;
      }
      SkipSpace();
      if (pos_ >= text_.size() || text_[pos_] != ':') {
        return Fail("expected ':'");
      }
      ++pos_;
      SkipSpace();
      JsonValue member;
      if (!Value(member, depth + 1)) {
        return false;
      }
      // A repeated name replaces the earlier value: {"a":1,"a":2} keeps 2.
      out.members.insert_or_assign(std::move(name), std::move(member));
      SkipSpace();
      if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < text_.size() && text_[pos_] == '}') {
        ++pos_;
        return true;
      }
      return Fail("expected ',' or '}'");
    }
  }

  bool Array(JsonValue& out, int depth) {
    out.kind = JsonValue::Kind::Array;
    ++pos_;
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      SkipSpace();
      JsonValue item;
      if (!Value(item, depth + 1)) {
        return false;
      }
      out.items.push_back(std::move(item));
      SkipSpace();
      if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < text_.size() && text_[pos_] == ']') {
        ++pos_;
        return true;
      }
      return Fail("expected ',' or ']'");
    }
  }

  bool Hex4(unsigned& value) {
    if (text_.size() - pos_ < 4) {
      return Fail("short \\u escape");
    }
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        return Fail("bad \\u escape");
      }
    }
    return true;
  }

  // Packs a code point into one to four bytes, with six bits in each byte after the first. U+00E9
  // gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
  static void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool String(std::string& out) {
    ++pos_;  // the opening quote
    out.clear();
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') {
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) {
        return Fail("control character in a string");
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) {
        break;
      }
      const char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned cp = 0;
          if (!Hex4(cp)) {
            return false;
          }
          if (cp >= 0xD800 && cp <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
            pos_ += 2;
            unsigned low = 0;
            if (!Hex4(low)) {
              return false;
            }
            if (low >= 0xDC00 && low <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else {
              AppendUtf8(out, 0xFFFD);
              cp = low;
            }
          }
          if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;  // a lone surrogate
          }
          AppendUtf8(out, cp);
          break;
        }
        default:
          return Fail("bad escape");
      }
    }
    return Fail("unterminated string");
  }

  bool Number(JsonValue& out) {
    const size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') {
      ++pos_;
    }
    auto digits = [&] {
      const size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
        ++pos_;
      }
      return pos_ > from;
    };
    if (!digits()) {
      return Fail("expected a value");
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (!digits()) {
        return Fail("bad number");
      }
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
        ++pos_;
      }
      if (!digits()) {
        return Fail("bad number");
      }
    }
    // strtod needs a terminated string and text_ is only a view, hence the copy. The scan above
    // let through nothing but digits, signs, a point and an exponent, so strtod cannot meet the
    // hex, inf or nan forms it would also accept.
    const std::string copy(text_.substr(start, pos_ - start));
    out.kind = JsonValue::Kind::Number;
    out.number = std::strtod(copy.c_str(), nullptr);
    // 1e999 overflows to infinity and is refused; a number too small for a double comes out as
    // zero or close to it and passes.
    if (!std::isfinite(out.number)) {
      return Fail("number out of range");
    }
    return true;
  }
};

}  // namespace

bool ParseJson(std::string_view text, JsonValue& out, std::string& error) {
  // Object and Array add to the value they are given, so the result must start empty even when the
  // caller reuses it. After a failure it may hold the part read so far.
  out = JsonValue{};
  Parser parser(text);
  return parser.Document(out, error);
}

}  // namespace tamsel::metrics
