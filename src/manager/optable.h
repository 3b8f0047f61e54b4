// The opcode-to-handler rows, made from the command list (manager/commands.h): one row per
// command, naming its handler and whether it is in the basic table, the advanced table, or both.
// The two tables the manager walks are built from these rows (optable.cpp); every handler is
// declared here from its row, so a new command's handler needs no declaration of its own.
#pragma once

#include <iterator>

#include "manager/commands.h"
#include "manager/resmngr.h"

// Which of the two handler tables a row belongs to.
constexpr U8 IN_BASIC = 0x1;
constexpr U8 IN_ADVANCED = 0x2;
constexpr U8 IN_BOTH = IN_BASIC | IN_ADVANCED;

#define TAMSEL_HANDLER_DECLARATION(opcode, value, handler, ...) \
  BOOLEAN handler(U32 pciChip, U16* status, U32* logInfo);
TAMSEL_COMMANDS(TAMSEL_HANDLER_DECLARATION)
#undef TAMSEL_HANDLER_DECLARATION

struct HANDLER_ROW {
  U32 opcode;
  OP_HANDLER handler;
  U8 tables;
};

#define TAMSEL_HANDLER_ROW(opcode, value, handler, tables, ...) {opcode, handler, tables},
inline constexpr HANDLER_ROW handlerRows[] = {TAMSEL_COMMANDS(TAMSEL_HANDLER_ROW)};
#undef TAMSEL_HANDLER_ROW

// The index of an opcode's row; -1 when it has none. (An index rather than a pointer: g++ does
// not fold a comparison of a pointer into the table with null in a constant expression when the
// undefined-behaviour sanitizer is on.)
constexpr int HandlerRowIndex(U32 opcode) {
  for (size_t i = 0; i < std::size(handlerRows); ++i) {
    if (handlerRows[i].opcode == opcode) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Whether the table (IN_BASIC or IN_ADVANCED) has a handler for the opcode.
constexpr bool InHandlerTable(U32 opcode, U8 table) {
  const int row = HandlerRowIndex(opcode);
  return row >= 0 && (handlerRows[row].tables & table) != 0;
}
