// JSON text for the run report.
#include "util/jsonwriter.h"

#include <cstdio>

namespace {

// Length of the valid UTF-8 sequence that starts text[i], 0 when the bytes there are not one
// (overlong forms, surrogates and code points beyond U+10FFFF are not valid).
size_t Utf8SequenceLength(std::string_view text, size_t i) {
  // Plain char may be signed; without the cast, bytes from 0x80 up could compare as negative
  // numbers.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the first continuation byte
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After 0xE0 a lower second byte would be overlong, and after 0xED a higher one would be a
    // surrogate. The four-byte limits below likewise exclude overlong forms and values above
    // U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must come before the continuation bytes are read, as the text may end in the middle of a
  // sequence.
  if (text.size() - i < length) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < length; k++) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

void JsonWriter::Escape(std::string_view text, std::string& out) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      size_t length = Utf8SequenceLength(text, i);
      if (length == 0) {
        out += "\xEF\xBF\xBD";  // U+FFFD for a byte that starts no valid sequence
        // Skips just the one bad byte, so the next is examined afresh: 0xC3 followed by '(' gives
        // U+FFFD and then '('.
        i++;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof(escaped), "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
        break;
    }
    i++;
  }
}

void JsonWriter::NewLine() {
  out_ += '\n';
  out_.append(hasMembers_.size() * 2, ' ');
}

// Puts the comma, line break and indentation before a value or key. A value right after its key
// needs none of them, so it only clears the flag.
void JsonWriter::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!hasMembers_.empty()) {
    if (hasMembers_.back()) out_ += ',';
    hasMembers_.back() = true;
    NewLine();
  }
}

// BeforeValue must run before the push, since the separator and indentation belong to the
// enclosing container.
void JsonWriter::Open(char bracket) {
  BeforeValue();
  out_ += bracket;
  hasMembers_.push_back(false);
}

// The level is popped before NewLine so that the bracket lines up with its container's start. An
// empty container closes on the same line, as in "[]", and the outermost one ends the text with a
// newline.
void JsonWriter::Close(char bracket) {
  if (hasMembers_.empty()) return;
  bool any = hasMembers_.back();
  hasMembers_.pop_back();
  if (any) NewLine();
  out_ += bracket;
  if (hasMembers_.empty()) out_ += '\n';
}

void JsonWriter::BeginObject() {
  Open('{');
}
void JsonWriter::EndObject() {
  Close('}');
}
void JsonWriter::BeginArray() {
  Open('[');
}
void JsonWriter::EndArray() {
  Close(']');
}

// The flag is set last, as BeforeValue would clear it; the next value then follows on the same
// line.
void JsonWriter::Key(std::string_view name) {
  BeforeValue();
  out_ += '"';
  Escape(name, out_);
  out_ += "\": ";
  afterKey_ = true;
}

void JsonWriter::String(std::string_view text) {
  BeforeValue();
  out_ += '"';
  Escape(text, out_);
  out_ += '"';
}

void JsonWriter::Unsigned(uint64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
}

void JsonWriter::Signed(int64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
}

void JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
}
