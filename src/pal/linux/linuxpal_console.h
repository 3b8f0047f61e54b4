// Console: standard input read by character or line, and the terminal.
#pragma once

#include "common/basetypes.h"

// End of standard input as returned by GetChar.
constexpr CHAR PAL_END_OF_INPUT = static_cast<CHAR>(0xFF);

// The next character of standard input; end of input (or a read error) reads as 0xFF.
CHAR GetChar();
// Reads one console line into buffer (bufferSize bytes, at least 1): up to a line feed, a
// carriage return (a CR LF pair is one line end) or the end of input, none of them stored. At
// most bufferSize - 1 characters are kept; the rest of a longer line is read and dropped. Always
// NUL-terminated. Standard output is flushed first, so the question is on the screen.
void ConsoleReadLine(CHAR* buffer, U32 bufferSize);
// Clears the terminal when standard output is one (writes "\033[H\033[2J"); nothing otherwise.
void ClearScreen();
// Whether standard output is a terminal (someone is there to page for).
BOOLEAN ConsoleIsTerminal();
