// The run report's list of the commands this tamsel takes.
#include "manager/reportcommands.h"

#include <cstdio>

#include "manager/commands.h"
#include "manager/optable.h"
#include "manager/resmngr.h"
#include "util/jsonwriter.h"

namespace {

// One command's opcode and keywords, as its row gives them (keyword-table order).
struct COMMAND_WORDS {
  U32 opcode;
  const CHAR* keywords[3];  // nullptr after the last
};

#define KEYWORDS(...) __VA_ARGS__
#define NO_KEYWORD
#define TAMSEL_REPORT_WORDS(opcode, value, handler, tables, argClass, keywords, ...) \
  COMMAND_WORDS{opcode, {keywords}},
constexpr COMMAND_WORDS kCommandWords[] = {TAMSEL_COMMANDS(TAMSEL_REPORT_WORDS)};
#undef TAMSEL_REPORT_WORDS
#undef NO_KEYWORD
#undef KEYWORDS

// The execution class's name, as the manager's constants name it; nullptr for none of them.
constexpr const char* ClassName(U32 opcode) {
  switch (OpClass(opcode)) {
    case OP_UNARY:
      return "OP_UNARY";
    case OP_BINARY:
      return "OP_BINARY";
    case OP_TERTIARY:
      return "OP_TERTIARY";
    case OP_QUATERNARY:
      return "OP_QUATERNARY";
    case OP_QUINARY:
      return "OP_QUINARY";
    case OP_LAST:
      return "OP_LAST";
    case OP_FLASH_ALL:
      return "OP_FLASH_ALL";
    case OP_NOADAP_NEEDED:
      return "OP_NOADAP_NEEDED";
    default:
      break;
  }
  return nullptr;
}

constexpr bool EveryCommandHasAClass() {
  for (const COMMAND_WORDS& command : kCommandWords) {
    if (ClassName(command.opcode) == nullptr) return false;
  }
  return true;
}
static_assert(EveryCommandHasAClass(), "a command's opcode names no execution class");

}  // namespace

void WriteSupportedCommands(JsonWriter& w) {
  w.Key("supportedCommands");
  w.BeginArray();
  for (const COMMAND_WORDS& command : kCommandWords) {
    for (const CHAR* keyword : command.keywords) {
      if (keyword == nullptr) break;
      char opcode[16];
      std::snprintf(opcode, sizeof(opcode), "0x%08X", command.opcode);
      w.BeginObject();
      w.Member("keyword", keyword);
      w.Member("opcode", opcode);
      w.Member("class", ClassName(command.opcode));
      // A command the basic handler table lacks runs only after "-o".
      w.MemberBool("advanced", !InHandlerTable(command.opcode, IN_BASIC));
      w.EndObject();
    }
  }
  w.EndArray();
}
