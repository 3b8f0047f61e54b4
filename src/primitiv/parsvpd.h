// VPD description files: the tokenizer shared with the Ethernet settings file, the parser that
// builds the VPD image of manufacturing page 1, and the display of a stored VPD.
//
// A description file states every tag, length and value; the parser turns them into bytes in
// file order, checks each keyword value against its stated length and computes the checksum
// byte where the file asks for it. A file is accepted only when all of it parsed: plain text,
// every token at most MAX_VPD_STR_LEN - 1 characters, every number inside its field, the image
// inside MAX_VPD_LENGTH bytes and ending with the end tag.
#pragma once

#include "common/basetypes.h"
#include "tesk2/tesk2_cnfg.h"
#include "tesk2/tesk2_vpd.h"

constexpr U32 MAX_VPD_STR_LEN = 50;  // one token and its terminating zero
constexpr U32 MAX_VPD_LENGTH = 256;  // the VPD field of manufacturing page 1
constexpr U8 VPD_ID_STRING_TAG = TESK2_VPD_ID_STRING_TAG;
constexpr U8 VPD_END_TAG = TESK2_VPD_END_TAG;

// The file's names and the two special values of VPD_DATA.
extern const CHAR LR_ID_STR_TAG[];
extern const CHAR LR_ID_STR_LEN[];
extern const CHAR LR_ID_STRING[];
extern const CHAR LR_VPD_TAG[];
extern const CHAR LR_VPD_LEN[];
extern const CHAR VPD_KEYWORD[];
extern const CHAR VPD_LENGTH[];
extern const CHAR VPD_DATA[];
extern const CHAR SR_END_TAG[];
extern const CHAR VPD_RESERVED[];
extern const CHAR VPD_CHECKSUM[];

// ---- Tokenizer ------------------------------------------------------------------------------
// The current token, valid after GetVPDString returned TRUE.
extern CHAR vpdString[MAX_VPD_STR_LEN];

// Starts the tokenizer on size bytes of text. A text holding a byte that is not printable ASCII,
// a tab, a carriage return or a line feed (a zero byte included) is refused with a message.
BOOLEAN StartVPDText(const CHAR* text, U32 size);
// Skips spaces, tabs, line ends, equals signs and comments (a semicolon to the end of the line).
// FALSE when the text has ended.
BOOLEAN ClearOutNonStrings();
// Reads the next token into vpdString; FALSE at the end of the text. A token longer than
// MAX_VPD_STR_LEN - 1 characters, or a quoted section without its closing quote, is refused
// with a message; the text then reads as ended and VPDTextRefused() is TRUE.
BOOLEAN GetVPDString();
BOOLEAN VPDTextRefused();

// ---- Parser ---------------------------------------------------------------------------------
// Two's complement of the byte sum of count bytes (0 for none).
U8 calcVPDChecksum(const U8* bytes, U32 count);

// The whole parse of textSize bytes of text. On success *image is a MemAlloc block of *imageSize
// bytes (at most MAX_VPD_LENGTH) the caller releases; on failure *image is null and *imageSize 0.
BOOLEAN parseVpd(const CHAR* text, U32 textSize, U8** image, U32* imageSize);

// ---- Display --------------------------------------------------------------------------------
// Prints the VPD held in the page's VPD field; FALSE when it has no end tag.
BOOLEAN PrintVpd(const TESK2_CONFIG_PAGE_MAN_1* page);

// ---- Commands -------------------------------------------------------------------------------
// "-vpd FILE": parses the command's file and stores the image at the start of the VPD field of
// manufacturing page 1 (persistent copy); nothing is written unless the whole file parsed.
BOOLEAN ProgramVpd(U32 handle, U16* iocStatus, U32* iocLogInfo);
// "-showvpd": reads the persistent copy of manufacturing page 1 and prints its VPD.
BOOLEAN ShowVpd(U32 handle, U16* iocStatus, U32* iocLogInfo);
