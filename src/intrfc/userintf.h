// Front-end entry: checks the start-up results, reads a response file when one is named,
// hands the argument vector to the keyword loop and releases the run's tracked memory.
#pragma once

#include "common/basetypes.h"

// A single argument beginning with this character names a response file.
constexpr CHAR COMMAND_FILE_CHAR = '@';
// Skipped in front of a response-file token (never a comment to the end of the line).
constexpr CHAR COMMAND_FILE_COMM_CHAR = '#';
// Slots of the response-file vector: slot 0 is the program-name position, one slot stays free
// at the end, so a response file holds at most COMMAND_FILE_STR_CNT_MAX - 2 tokens.
constexpr U32 COMMAND_FILE_STR_CNT_MAX = 50;
constexpr U32 COMMAND_FILE_MAX_TOKENS = COMMAND_FILE_STR_CNT_MAX - 2;
// One token, or the response file's name: at most 255 characters and the NUL.
constexpr U32 COMMAND_FILE_STR_SIZE = 256;
constexpr U32 MAX_COMMAND_FILE_NAME = COMMAND_FILE_STR_SIZE - 1;
constexpr U32 MAX_COMMAND_FILE_TOKEN = COMMAND_FILE_STR_SIZE - 1;
// The largest response file read: its 48 arguments of at most 255 characters take 12 KiB, the
// rest leaves ample room for the separators between them. A larger file (or an endless source
// such as /dev/zero) is refused as too large, read no further than this.
constexpr U32 MAX_COMMAND_FILE_SIZE = 64 * 1024;

// The front end's entry, called once by the program main with the results of platform start
// (wasInit) and adapter enumeration (adapFound). TRUE when every command ran successfully.
BOOLEAN UserInterfaceEntry(U16 argc, CHAR** argv, BOOLEAN wasInit, BOOLEAN adapFound);

// Response files. ParseCommArg reads the named file and cuts it into parseList (slot k holds
// token k, from 1); argCount is the number of tokens plus one. FALSE (with a message) when the
// file cannot be opened or read, or holds too many or too long tokens.
BOOLEAN ParseCommArg(const CHAR* fname);
// Cuts the next token of the loaded content into NextString; FALSE when none is left.
BOOLEAN GetNextCommString();
// Skips spaces, tabs, line ends and '#' in front of the next token.
void ClearWhiteSpace();

// Tokenizes a response file's content (NUL-terminated or not: a NUL byte ends it) into
// tokens[1..]; *tokenCount receives the number of tokens. FALSE with a message (naming
// fname) when there are more than COMMAND_FILE_MAX_TOKENS tokens or a token is too long.
// This is the whole of the cutting rule, shared by ParseCommArg and its tests.
BOOLEAN TokenizeCommandFile(const CHAR* content, U32 length, const CHAR* fname,
                            CHAR (*tokens)[COMMAND_FILE_STR_SIZE], U16* tokenCount);

extern CHAR parseList[COMMAND_FILE_STR_CNT_MAX][COMMAND_FILE_STR_SIZE];
extern CHAR NextString[COMMAND_FILE_STR_SIZE];
extern U16 argCount;
