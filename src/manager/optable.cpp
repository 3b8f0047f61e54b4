// The two handler tables the manager walks, each ending with an opcode-0 row, built at compile
// time from the rows in optable.h.
#include "manager/optable.h"

#include <array>
#include <cstddef>

namespace {

constexpr size_t CountRows(U8 table) {
  size_t n = 0;
  for (const HANDLER_ROW& row : handlerRows) {
    if (row.tables & table) n++;
  }
  return n;
}

template <U8 Table>
constexpr std::array<OP_FUNCTION_MAP, CountRows(Table) + 1> BuildTable() {
  std::array<OP_FUNCTION_MAP, CountRows(Table) + 1> table{};
  size_t i = 0;
  for (const HANDLER_ROW& row : handlerRows) {
    if (row.tables & Table) table[i++] = {row.opcode, row.handler};
  }
  table[i] = {0, nullptr};
  return table;
}

// One row per opcode (a second one would never be reached), none with the end row's opcode 0.
constexpr bool OpcodesAreUnique() {
  for (size_t i = 0; i < std::size(handlerRows); i++) {
    for (size_t j = i + 1; j < std::size(handlerRows); j++) {
      if (handlerRows[i].opcode == handlerRows[j].opcode) return false;
    }
    if (handlerRows[i].opcode == 0) return false;
  }
  return true;
}
static_assert(OpcodesAreUnique(), "one row per opcode");

// Every row has a handler, and an opcode of a class the manager files commands of (a command of
// any other class would be created and never run).
constexpr bool RowsAreComplete() {
  for (const HANDLER_ROW& row : handlerRows) {
#ifndef __SANITIZE_ADDRESS__
    // g++ does not fold a function's address compared with null under the sanitizers; the other
    // builds check it.
    if (row.handler == nullptr) return false;
#endif
    if (OpClass(row.opcode) < OP_UNARY || OpClass(row.opcode) > OP_NOADAP_NEEDED) return false;
  }
  return true;
}
static_assert(RowsAreComplete(), "every row has a handler and an opcode of a known class");

// "-o" switches to the advanced table and is only in the basic one; every other command runs in
// advanced mode, so the advanced table holds every row but that of "-o".
constexpr bool AdvancedTableHoldsAllButAdvancedMode() {
  for (const HANDLER_ROW& row : handlerRows) {
    const bool sound = row.opcode == OP_CODE_ADVANCED_OPS ? row.tables == IN_BASIC
                                                          : (row.tables & IN_ADVANCED) != 0;
    if (!sound) return false;
  }
  return InHandlerTable(OP_CODE_ADVANCED_OPS, IN_BASIC);
}
static_assert(AdvancedTableHoldsAllButAdvancedMode(),
              "\"-o\" is in the basic table only, every other row in the advanced table");

constexpr auto basicTable = BuildTable<IN_BASIC>();
constexpr auto advancedTable = BuildTable<IN_ADVANCED>();

static_assert(basicTable.back().opcode == 0 && basicTable.back().teskFunctionCall == nullptr);
static_assert(advancedTable.back().opcode == 0 && advancedTable.back().teskFunctionCall == nullptr);

}  // namespace

const OP_FUNCTION_MAP* const opMapping = basicTable.data();
const OP_FUNCTION_MAP* const opAdvancedMapping = advancedTable.data();
