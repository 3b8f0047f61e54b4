// Reasons for failures whose console output says nothing: one line on standard error, so the
// console text stays as it is while a user (or a script's log) still learns why.
#pragma once

#include <string>

#include "common/basetypes.h"

// Writes "\tERROR: " and the formatted text (which ends with its own line feed) to standard
// error, after pushing out what standard output holds so the two read in order on a terminal.
void PalPrintReason(const CHAR* format, ...) __attribute__((format(printf, 1, 2)));

// Why the library's most recent request failed: ": <strerror> (errno N)" when its driver call
// failed, ": the controller answered IOCStatus 0xNNNN" when the controller refused it, else "".
std::string PalLastRequestFailureText();
