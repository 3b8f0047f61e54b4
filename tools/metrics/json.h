// A small reader for the JSON documents tamsel writes (the run report): objects, arrays,
// strings, numbers, true, false and null. The whole text is parsed into a tree of values; a
// text that is not one complete JSON document is refused with the position and the reason.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::metrics {

class JsonValue {
 public:
  enum class Kind { Null, Bool, Number, String, Array, Object };

  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue, std::less<>> members;

  bool IsNull() const { return kind == Kind::Null; }
  bool IsString() const { return kind == Kind::String; }
  bool IsNumber() const { return kind == Kind::Number; }
  bool IsBool() const { return kind == Kind::Bool; }
  bool IsArray() const { return kind == Kind::Array; }
  bool IsObject() const { return kind == Kind::Object; }

  // The member of an object, or null when this is not an object or has no such member.
  const JsonValue* Find(std::string_view name) const;
};

// Parses text as one JSON document. On failure returns false and describes the fault in error.
bool ParseJson(std::string_view text, JsonValue& out, std::string& error);

}  // namespace tamsel::metrics
