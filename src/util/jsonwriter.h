// A small JSON writer for the run report: objects, arrays, strings, numbers, booleans and null,
// indented two spaces per level. Every string is escaped; bytes that are not valid UTF-8 are
// written as U+FFFD, so the document is valid JSON whatever bytes a file name or a controller's
// page holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class JsonWriter {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The name of the next member of the enclosing object.
  void Key(std::string_view name);
  void String(std::string_view text);
  void Unsigned(uint64_t value);
  void Signed(int64_t value);
  void Bool(bool value);
  void Null();

  // Shorthands for a member with its value.
  void Member(std::string_view name, std::string_view text) {
    Key(name);
    String(text);
  }
  void Member(std::string_view name, const char* text) {
    Key(name);
    String(text != nullptr ? std::string_view(text) : std::string_view());
  }
  void MemberUnsigned(std::string_view name, uint64_t value) {
    Key(name);
    Unsigned(value);
  }
  void MemberBool(std::string_view name, bool value) {
    Key(name);
    Bool(value);
  }
  void MemberNull(std::string_view name) {
    Key(name);
    Null();
  }

  // Opens a document as every JSON document of this project starts: the outer object with its
  // "format", "formatVersion" and "program" (name, version and, when given, date). The outer
  // object stays open for the document's own members.
  void BeginDocument(std::string_view format, uint64_t formatVersion, std::string_view program,
                     std::string_view version, std::string_view date = {}) {
    BeginObject();
    Member("format", format);
    MemberUnsigned("formatVersion", formatVersion);
    Key("program");
    BeginObject();
    Member("name", program);
    Member("version", version);
    if (!date.empty()) Member("date", date);
    EndObject();
  }

  // The document so far; complete once every object and array is closed.
  const std::string& Text() const { return out_; }

  // Appends text as the contents of a JSON string (without the quotes) to out.
  static void Escape(std::string_view text, std::string& out);

 private:
  void BeforeValue();
  void Open(char bracket);
  void Close(char bracket);
  void NewLine();

  std::string out_;
  std::vector<bool> hasMembers_;  // per open level: something was written inside it
  bool afterKey_ = false;
};
