// VPD description files: tokenizer, parser, display, and the "-vpd" and "-showvpd" commands.
#include "primitiv/parsvpd.h"

#include <cstdint>
#include <cstring>

#include "pal/linux/linuxpal_chars.h"
#include "pal/linux/linuxpal_memory.h"
#include "pal/linux/linuxpal_output.h"
#include "pal/linux/linuxpal_result.h"
#include "primitiv/runcontext.h"
#include "primitiv/pageops.h"
#include "util/strops.h"
#include "pal/linux/linuxpal_reason.h"

// These names are matched whole and case-sensitively by IsToken. The three identifier names must
// come in the order tag, length, string; after them the main loop takes area headers and keyword
// entries until SR_END_TAG. RESERVED and CHECKSUM are no names of their own: they count only as
// the value of VPD_DATA.
const CHAR LR_ID_STR_TAG[] = "LR_ID_STRING_TAG";
const CHAR LR_ID_STR_LEN[] = "LR_ID_STRING_LENGTH";
const CHAR LR_ID_STRING[] = "LR_ID_STRING";
const CHAR LR_VPD_TAG[] = "LR_VPD_TAG";
const CHAR LR_VPD_LEN[] = "LR_VPD_LENGTH";
const CHAR VPD_KEYWORD[] = "VPD_KEYWORD";
const CHAR VPD_LENGTH[] = "VPD_LENGTH";
const CHAR VPD_DATA[] = "VPD_DATA";
const CHAR SR_END_TAG[] = "SR_END_TAG";
const CHAR VPD_RESERVED[] = "RESERVED";
const CHAR VPD_CHECKSUM[] = "CHECKSUM";

// Holds the current token, zero-terminated, and is shared by the tokenizer and the parser. The
// next GetVPDString call overwrites it, so a value has to be converted or copied before another
// token is read.
CHAR vpdString[MAX_VPD_STR_LEN];

namespace {

// ---- Tokenizer state: the read position and the end of the text -----------------------------
const CHAR* vpdData = nullptr;
// One past the last character. The scan is bounded by this pointer, so the text needs no
// terminating zero.
const CHAR* vpdDataEnd = nullptr;
BOOLEAN vpdRefused = FALSE;  // a token was refused: the text reads as ended

// ---- Parser state, valid during one parse --------------------------------------------------
U8 rawData[MAX_VPD_LENGTH];
// Bytes of rawData in use and the place of the next append. It never exceeds MAX_VPD_LENGTH, which
// the remaining-space subtraction in AppendBytes relies on.
U32 vpdOffset = 0;
// The last VPD_LENGTH value, kept until the VPD_DATA of the same entry is checked against it or
// filled to it.
U32 dataFieldLen = 0;
BOOLEAN vpdValueRefused = FALSE;  // a value was malformed or did not fit; the parse fails

bool IsSeparator(CHAR c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '=';
}

// Unlike IsSeparator this leaves out the tab: tabs are skipped before a token, but one inside a
// token becomes part of it.
bool EndsToken(CHAR c) {
  return c == ' ' || c == '\r' || c == '\n' || c == '=';
}

// Makes every later GetVPDString call return FALSE, so the parser loops run out by themselves. The
// flag also lets callers leave out their "value missing" messages, since the refusal has already
// been reported.
void StopText() {
  vpdRefused = TRUE;
  vpdData = vpdDataEnd;
}

bool IsToken(const CHAR* name) {
  return std::strcmp(vpdString, name) == 0;
}

// Appends bytes to the image; an image that would grow past its field stops the parse.
BOOLEAN AppendBytes(const U8* bytes, U32 count) {
  // Comparing with the space left, rather than adding count to the offset, cannot wrap. The check
  // comes before the copy, so a refused append leaves the image and the offset unchanged.
  if (count > MAX_VPD_LENGTH - vpdOffset) {
    PrintMessage(OUTPUT_SILENT, "\t\tERROR: The VPD image would be longer than %u bytes.\n",
                 MAX_VPD_LENGTH);
    vpdValueRefused = TRUE;
    StopText();
    return FALSE;
  }
  if (count > 0) {
    std::memcpy(&rawData[vpdOffset], bytes, count);
  }
  vpdOffset += count;
  return TRUE;
}

BOOLEAN AppendByte(U8 value) {
  return AppendBytes(&value, 1);
}

BOOLEAN AppendLe16(U32 value) {
  // Low byte first: 0x0123 is stored as 23 01.
  const U8 bytes[2] = {static_cast<U8>(value), static_cast<U8>(value >> 8)};
  return AppendBytes(bytes, 2);
}

// Appends the current token's characters (nothing for an empty token).
BOOLEAN CopyVPDString() {
  return AppendBytes(reinterpret_cast<const U8*>(vpdString),
                     static_cast<U32>(std::strlen(vpdString)));
}

enum class NumberResult { Ok, NotANumber, TooLarge };

// A numeric value: its first two characters (conventionally 0x) are skipped and the rest is
// hexadecimal; a value of two characters or fewer is 0. A value above limit is refused.
NumberResult ReadVpdNumber(const CHAR* name, U32 limit, U32* value) {
  *value = 0;
  const size_t length = std::strlen(vpdString);
  // The prefix is dropped without being looked at, so "0x1F" gives 0x1F, while "82" has nothing
  // left after the skip and gives 0.
  if (length <= 2) {
    return NumberResult::Ok;
  }
  const CHAR* rest = vpdString + 2;
  const CHAR* digits = rest;
  // A second prefix after the two skipped characters is accepted too: "0x0x1F" also gives 0x1F.
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits += 2;
  }
  // Sixteen hexadecimal digits fill 64 bits exactly, so the accumulation below cannot lose high
  // digits before the comparison with limit.
  bool valid = std::strlen(rest) <= 16;
  for (const CHAR* p = digits; valid && *p != '\0'; ++p) {
    valid = pal_axtoi(*p) <= 15;
  }
  if (!valid) {
    U32 low = 0;
    U32 high = 0;
    (void)ConvertHex(rest, &low, &high);  // reports the text
    return NumberResult::NotANumber;
  }
  uint64_t number = 0;
  for (const CHAR* p = digits; *p != '\0'; ++p) {
    number = (number << 4) | pal_axtoi(*p);
  }
  if (number > limit) {
    PrintMessage(OUTPUT_SILENT, "\t\tERROR: %s value %s is larger than 0x%X.\n", name, vpdString,
                 limit);
    return NumberResult::TooLarge;
  }
  *value = static_cast<U32>(number);
  return NumberResult::Ok;
}

// A number of the identifier section, at most limit. A value that is no number is reported; a
// value refused for any reason marks the file's values refused.
BOOLEAN TakeIdNumber(const CHAR* name, U32 limit, U32* number) {
  const NumberResult r = ReadVpdNumber(name, limit, number);
  if (r == NumberResult::NotANumber) {
    PrintMessage(OUTPUT_SILENT, "\t\tFailed to convert to a number %s\n", vpdString + 2);
  }
  // The text is not stopped here, so scanning goes on and may report more; the flag makes parseVpd
  // fail in the end even if the section is completed later.
  if (r != NumberResult::Ok) {
    vpdValueRefused = TRUE;
    return FALSE;
  }
  return TRUE;
}

// The identifier section: tag, length and text in this order; other tokens are passed over.
BOOLEAN GetIDStringInfo() {
  int stage = 0;
  U32 number = 0;
  // The stage moves on only after a value was accepted and appended. After a refused value the
  // loop keeps waiting for the same name. When the text has ended, the continue leads to another
  // failing GetVPDString, which ends the loop.
  while (GetVPDString()) {
    if (stage == 0 && IsToken(LR_ID_STR_TAG)) {
      if (!GetVPDString()) {
        if (!vpdRefused) PrintMessage(OUTPUT_SILENT, "\t\tFailed find value after ID_STR_TAG\n");
        continue;
      }
      if (!TakeIdNumber(LR_ID_STR_TAG, 0xFF, &number)) {
        continue;
      }
      if (!AppendByte(static_cast<U8>(number))) return FALSE;
      stage = 1;
    } else if (stage == 1 && IsToken(LR_ID_STR_LEN)) {
      if (!GetVPDString()) {
        if (!vpdRefused) PrintMessage(OUTPUT_SILENT, "\t\tFailed to find value after ID_STR_LEN\n");
        continue;
      }
      if (!TakeIdNumber(LR_ID_STR_LEN, 0xFFFF, &number)) {
        continue;
      }
      if (!AppendLe16(number)) return FALSE;
      stage = 2;
    } else if (stage == 2 && IsToken(LR_ID_STRING)) {
      if (!GetVPDString()) {
        if (!vpdRefused) PrintMessage(OUTPUT_SILENT, "\t\tFailed to find value after ID_STR\n");
        continue;
      }
      return CopyVPDString();
    }
  }
  return FALSE;
}

// One VPD area header, starting on its LR_VPD_TAG token. A token passed over inside the header
// fails the parse: the keywords it stands for would otherwise be lost.
BOOLEAN GetVPDTagInfo() {
  int stage = 0;
  U32 number = 0;
  // The caller has already read the LR_VPD_TAG token, so the body runs before the first read. A
  // continue jumps to the loop condition and therefore fetches the next token.
  do {
    if (stage == 0 && IsToken(LR_VPD_TAG)) {
      if (!GetVPDString()) {
        if (!vpdRefused) PrintMessage(OUTPUT_SILENT, "\t\tFailed to VPD Tag Token.\n");
        continue;
      }
      if (ReadVpdNumber(LR_VPD_TAG, 0xFF, &number) != NumberResult::Ok) {
        vpdValueRefused = TRUE;
        continue;
      }
      if (!AppendByte(static_cast<U8>(number))) return FALSE;
      stage = 1;
    } else if (stage == 1 && IsToken(LR_VPD_LEN)) {
      if (!GetVPDString()) {
        continue;
      }
      if (ReadVpdNumber(LR_VPD_LEN, 0xFFFF, &number) != NumberResult::Ok) {
        vpdValueRefused = TRUE;
        continue;
      }
      return AppendLe16(number);
    } else {
      PrintMessage(OUTPUT_SILENT, "\t\tFailed to match String %d.\n", stage);
      vpdValueRefused = TRUE;
    }
  } while (GetVPDString());
  return FALSE;
}

// One keyword entry, starting on its VPD_KEYWORD token: keyword, length, data.
BOOLEAN LoadVPDKeywordInfo() {
  int stage = 0;
  U32 number = 0;
  // As in GetVPDTagInfo, the first token is already in vpdString. Here tokens that do not suit the
  // stage are passed over silently, while a missing or bad value ends the entry at once.
  do {
    if (stage == 0 && IsToken(VPD_KEYWORD)) {
      if (!GetVPDString()) {
        if (!vpdRefused)
          PrintMessage(OUTPUT_SILENT, "\t\tERROR: Invalid VPD_KEYWORD - Value pair.\n\n");
        return FALSE;
      }
      if (std::strlen(vpdString) != 2) {
        PrintMessage(OUTPUT_SILENT, "\t\tERROR: VPD keyword \"%s\" is not two characters.\n",
                     vpdString);
        return FALSE;
      }
      if (!CopyVPDString()) return FALSE;
      stage = 1;
    } else if (stage == 1 && IsToken(VPD_LENGTH)) {
      if (!GetVPDString()) {
        if (!vpdRefused)
          PrintMessage(OUTPUT_SILENT, "\t\tERROR: Invalid VPD_LENGTH - Value pair.\n\n");
        return FALSE;
      }
      if (ReadVpdNumber(VPD_LENGTH, 0xFF, &number) != NumberResult::Ok) {
        return FALSE;
      }
      // At most 0xFF, because the length takes a single byte in the image.
      dataFieldLen = number;
      if (!AppendByte(static_cast<U8>(number))) return FALSE;
      stage = 2;
    } else if (stage == 2 && IsToken(VPD_DATA)) {
      if (!GetVPDString()) {
        if (!vpdRefused)
          PrintMessage(OUTPUT_SILENT, "\t\tERROR: Invalid VPD_DATA - Value pair.\n\n");
        return FALSE;
      }
      // The tokenizer has already removed quotes, so a quoted "RESERVED" is treated the same way
      // and yields dataFieldLen zero bytes. AppendBytes refuses a count beyond MAX_VPD_LENGTH
      // before it reads from the zero array.
      if (IsToken(VPD_RESERVED)) {
        static const U8 zeros[MAX_VPD_LENGTH] = {};
        return AppendBytes(zeros, dataFieldLen);
      }
      if (IsToken(VPD_CHECKSUM)) {
        // The sum covers everything appended so far, from the first identifier byte through this
        // entry's own keyword and length byte, so the entry's position in the file matters.
        return AppendByte(calcVPDChecksum(rawData, vpdOffset));
      }
      const U32 actual = static_cast<U32>(std::strlen(vpdString));
      if (actual != dataFieldLen) {
        PrintMessage(OUTPUT_SILENT,
                     "\t\tERROR: VPD Value \"%s\"\n\t\tExpected Length %X Actual Length %X.\n",
                     vpdString, dataFieldLen, actual);
        return FALSE;
      }
      return CopyVPDString();
    }
  } while (GetVPDString());
  return FALSE;
}

// The parser state lives in file-level variables, so it must be cleared before each parse;
// otherwise a new image would be appended to the previous one.
void ResetParse() {
  std::memset(rawData, 0, sizeof(rawData));
  vpdOffset = 0;
  dataFieldLen = 0;
  vpdValueRefused = FALSE;
}

// Copies count bytes and a terminating zero.
void VpdParseStrCpy(CHAR* destination, const U8* source, U16 count) {
  std::memcpy(destination, source, count);
  destination[count] = '\0';
}

// Prints the keyword records of one VPD resource of the area.
void VpdParseResTag(const U8* vpd, const tesk2::VpdResource& resource) {
  tesk2::WalkVpdKeywords(vpd, MAX_VPD_LENGTH, resource, [vpd](const tesk2::VpdKeyword& keyword) {
    const CHAR k0 = keyword.name[0];
    const CHAR k1 = keyword.name[1];
    if (k0 == 'R' && k1 == 'V') {
      // The checksum line shows the byte after the length byte, also for a record of length 0
      // (the byte there then belongs to what follows); past the end of the field it reads 0.
      const U8 checksum = keyword.valueAt < MAX_VPD_LENGTH ? vpd[keyword.valueAt] : 0;
      PrintMessage(OUTPUT_SILENT, "\n %c%c             : 0x%02x ", k0, k1, checksum);
    } else {
      CHAR value[MAX_VPD_LENGTH + 1];
      VpdParseStrCpy(value, vpd + keyword.valueAt, static_cast<U16>(keyword.available));
      PrintMessage(OUTPUT_SILENT, "\n %c%c             : %s", k0, k1, value);
    }
    return true;
  });
}

}  // namespace

namespace {

// Where the items of the image being parsed begin: the end of the identifier string, each VPD
// area header and the end tag (kNoItem while there is none). An area runs up to the next area
// header or the end tag.
constexpr U32 kNoItem = 0xFFFFFFFFu;
constexpr U32 kMaxAreas = MAX_VPD_LENGTH / 3;
U32 idEnd = kNoItem;
U32 areaAt[kMaxAreas];
U32 areaCount = 0;
U32 endTagAt = kNoItem;

// The keyword records from `at` up to `end` follow one another exactly: each a 2-character
// keyword, its length byte and that many bytes.
bool RecordsFill(U32 at, U32 end) {
  while (at < end) {
    if (end - at < 3) return false;
    at += 3 + rawData[at + 2];
  }
  return at == end;
}

// The lengths the file stated against what it gave: the identifier's length against its
// characters, each area's length against the bytes up to the next area or the end tag, and the
// keyword records inside each area against their own length bytes. A VPD whose lengths disagree
// would be shown as incomplete, so it is never written.
BOOLEAN StatedLengthsAgree() {
  const U32 idStated = static_cast<U32>(rawData[1]) | (static_cast<U32>(rawData[2]) << 8);
  const U32 idActual = idEnd - 3;
  if (idStated != idActual) {
    PrintMessage(OUTPUT_SILENT, "\t\tERROR: %s 0x%04X does not match the %u characters of %s.\n",
                 LR_ID_STR_LEN, idStated, idActual, LR_ID_STRING);
    return FALSE;
  }
  for (U32 i = 0; i < areaCount; ++i) {
    const U32 header = areaAt[i];
    const U32 dataAt = header + 3;
    const U32 end = i + 1 < areaCount ? areaAt[i + 1] : endTagAt;
    const U32 stated =
        static_cast<U32>(rawData[header + 1]) | (static_cast<U32>(rawData[header + 2]) << 8);
    if (stated != end - dataAt) {
      PrintMessage(OUTPUT_SILENT,
                   "\t\tERROR: %s 0x%04X of area %s 0x%02X does not match its %u bytes of "
                   "keywords.\n",
                   LR_VPD_LEN, stated, LR_VPD_TAG, rawData[header], end - dataAt);
      return FALSE;
    }
    if (!RecordsFill(dataAt, end)) {
      PrintMessage(OUTPUT_SILENT,
                   "\t\tERROR: A %s of area %s 0x%02X does not match the bytes of its %s.\n",
                   VPD_LENGTH, LR_VPD_TAG, rawData[header], VPD_DATA);
      return FALSE;
    }
  }
  return TRUE;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tokenizer
// ---------------------------------------------------------------------------------------------

BOOLEAN StartVPDText(const CHAR* text, U32 size) {
  vpdString[0] = '\0';
  vpdRefused = FALSE;
  if (text == nullptr) {
    size = 0;
  }
  // The text ends at its first zero byte (a file may carry one after its last line); what comes
  // after it is not read. A byte before it that is not text refuses the file.
  for (U32 i = 0; i < size; ++i) {
    if (text[i] == '\0') {
      size = i;
      break;
    }
  }
  vpdData = text;
  vpdDataEnd = text + size;
  for (U32 i = 0; i < size; ++i) {
    const U8 b = static_cast<U8>(text[i]);
    if (b == '\t' || b == '\r' || b == '\n') continue;
    if (b < 0x20 || b > 0x7E) {
      PrintMessage(OUTPUT_SILENT,
                   "\t\tERROR: The file is not plain text (byte 0x%02X at offset %u).\n", b, i);
      StopText();
      return FALSE;
    }
  }
  return TRUE;
}

// Tells a refused text from one that simply ended, since GetVPDString returns FALSE for both.
BOOLEAN VPDTextRefused() {
  return vpdRefused;
}

// Moves the read position to the start of the next token, and returns FALSE when only separators
// and comments are left. A semicolon starts a comment up to the end of the line only here, between
// tokens; inside a token it is an ordinary character.
BOOLEAN ClearOutNonStrings() {
  while (vpdData < vpdDataEnd) {
    const CHAR c = *vpdData;
    if (IsSeparator(c)) {
      vpdData++;
    } else if (c == ';') {
      while (vpdData < vpdDataEnd && *vpdData != '\n') {
        vpdData++;
      }
      if (vpdData < vpdDataEnd) vpdData++;
    } else {
      return TRUE;
    }
  }
  return FALSE;
}

// Reads the next token into vpdString. Quoted stretches may hold separators and are joined to what
// surrounds them: AB"C D"E becomes ABC DE, and a bare "" gives an empty token with TRUE. Name and
// value are simply two successive tokens, because the equals sign is a separator.
BOOLEAN GetVPDString() {
  if (vpdRefused || vpdData == nullptr || vpdData >= vpdDataEnd) {
    return FALSE;
  }
  if (!ClearOutNonStrings()) {
    vpdString[0] = '\0';
    return FALSE;
  }
  U32 length = 0;
  auto append = [&length](CHAR c) {
    // Keeps the last array element for the terminating zero. A token that is too long is refused,
    // not truncated, and its beginning is terminated for the message.
    if (length >= MAX_VPD_STR_LEN - 1) {
      vpdString[length] = '\0';
      PrintMessage(OUTPUT_SILENT, "\t\tERROR: Token longer than %u characters: %s...\n",
                   MAX_VPD_STR_LEN - 1, vpdString);
      StopText();
      return false;
    }
    vpdString[length++] = c;
    return true;
  };
  while (vpdData < vpdDataEnd) {
    const CHAR c = *vpdData++;
    if (EndsToken(c)) break;
    if (c != '"') {
      if (!append(c)) return FALSE;
      continue;
    }
    bool closed = false;
    while (vpdData < vpdDataEnd) {
      const CHAR q = *vpdData++;
      if (q == '"') {
        closed = true;
        break;
      }
      if (!append(q)) return FALSE;
    }
    if (!closed) {
      vpdString[length] = '\0';
      PrintMessage(OUTPUT_SILENT, "\t\tERROR: A quoted value has no closing quote: \"%s\n",
                   vpdString);
      StopText();
      return FALSE;
    }
  }
  vpdString[length] = '\0';
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Parser
// ---------------------------------------------------------------------------------------------

U8 calcVPDChecksum(const U8* bytes, U32 count) {
  U8 sum = 0;
  for (U32 i = 0; i < count; ++i) {
    sum = static_cast<U8>(sum + bytes[i]);
  }
  // The value that brings the byte sum to 0 modulo 256: if the bytes add up to 0x2F5, sum is 0xF5
  // and the result 0x0B. A sum of 0 gives 0x100, which the cast turns into 0.
  return static_cast<U8>(0x100 - sum);
}

BOOLEAN parseVpd(const CHAR* text, U32 textSize, U8** image, U32* imageSize) {
  if (image == nullptr || imageSize == nullptr) {
    return FALSE;
  }
  *image = nullptr;
  *imageSize = 0;
  ResetParse();
  if (!StartVPDText(text, textSize)) {
    return FALSE;
  }
  if (!GetIDStringInfo()) {
    PrintMessage(OUTPUT_SILENT, "\t\tERROR parsing VPD ID_STRING not found!\n");
    return FALSE;
  }
  idEnd = vpdOffset;
  areaCount = 0;
  endTagAt = kNoItem;

  BOOLEAN failed = FALSE;
  BOOLEAN endTag = FALSE;
  while (!endTag && GetVPDString()) {
    if (IsToken(VPD_KEYWORD)) {
      if (!LoadVPDKeywordInfo()) {
        PrintMessage(OUTPUT_SILENT, "\t\tERROR parsing VPD keyword information! %s\n", vpdString);
        failed = TRUE;
      }
    } else if (IsToken(LR_VPD_TAG)) {
      if (areaCount < kMaxAreas) areaAt[areaCount++] = vpdOffset;
      if (!GetVPDTagInfo()) {
        PrintMessage(OUTPUT_SILENT, "\t\tERROR parsing VPD tag info not found! %s\n", vpdString);
        failed = TRUE;
      }
    } else if (IsToken(SR_END_TAG)) {
      endTagAt = vpdOffset;
      if (!AppendByte(VPD_END_TAG)) {
        failed = TRUE;
      }
      endTag = TRUE;  // what follows the end tag is not read
    } else {
      PrintMessage(OUTPUT_SILENT, "\t\tERROR parsing VPD: %s is not a VPD name; %s not reached!\n",
                   vpdString, SR_END_TAG);
      failed = TRUE;
      break;
    }
  }
  if (!endTag && !failed && !vpdRefused) {
    PrintMessage(OUTPUT_SILENT, "\t\tERROR parsing VPD: the file ends before %s!\n", SR_END_TAG);
    failed = TRUE;
  }
  if (failed || vpdRefused || vpdValueRefused || !endTag || !StatedLengthsAgree()) {
    return FALSE;
  }

  MemBlock block(static_cast<U8*>(MemAlloc(vpdOffset)));
  if (block == nullptr) {
    return FALSE;
  }
  std::memcpy(block.get(), rawData, vpdOffset);
  *image = block.release();
  *imageSize = vpdOffset;
  PrintMessage(OUTPUT_SILENT, "\t\tFile Successfully Parsed\n");
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Display
// ---------------------------------------------------------------------------------------------

BOOLEAN PrintVpd(const TESK2_CONFIG_PAGE_MAN_1* page) {
  if (page == nullptr || page->VPD[0] != VPD_ID_STRING_TAG) {
    PrintMessage(OUTPUT_SILENT, "\n VPD information is not programmed on this controller \n");
    return TRUE;
  }
  const U8* vpd = page->VPD;
  const U32 idLength = tesk2::VpdIdentifierLength(vpd);
  CHAR identifier[MAX_VPD_LENGTH + 1];
  const U32 idCount = idLength < MAX_VPD_LENGTH - 3 ? idLength : MAX_VPD_LENGTH - 3;
  VpdParseStrCpy(identifier, &vpd[3], static_cast<U16>(idCount));

  PrintMessage(OUTPUT_SILENT,
               "\n===============================================================================");
  PrintMessage(OUTPUT_SILENT, "\nVITAL PRODUCT DATA ");
  PrintMessage(OUTPUT_SILENT, "\n================== ");
  PrintMessage(OUTPUT_SILENT, "\n Product Name   : %s", identifier);

  const tesk2::VpdWalkEnd end =
      tesk2::WalkVpdResources(vpd, MAX_VPD_LENGTH, [vpd](const tesk2::VpdResource& resource) {
        VpdParseResTag(vpd, resource);
        return true;
      });
  PrintMessage(OUTPUT_SILENT,
               "\n===============================================================================");
  PrintMessage(OUTPUT_SILENT, "\n");
  if (end == tesk2::VpdWalkEnd::EndTag) {
    return TRUE;
  }
  PrintMessage(OUTPUT_SILENT, "\n VPD information incomplete \n");
  return FALSE;
}

// ---------------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------------

namespace {
using ManPage1 = MemHolder<TESK2_CONFIG_PAGE_MAN_1>;

// Reads the persistent copy of manufacturing page 1 into a new block; only a whole page counts.
ManPage1 ReadWholeManPage1(U32 handle, U16* iocStatus, U32* iocLogInfo) {
  ManPage1 page = MemAllocHolder<TESK2_CONFIG_PAGE_MAN_1>(MAN_PAGE1_SIZE);
  if (page == nullptr) {
    return ManPage1();
  }
  // PageLength counts units of 4 bytes: 65 stands for the full 260, while 64 gives 256 and is
  // rejected. The write takes its length from this same header, so a shorter one would not send
  // the whole record.
  if (!readManPage1(handle, page.get(), iocStatus, iocLogInfo) ||
      4u * page->Header.PageLength < MAN_PAGE1_SIZE) {
    return ManPage1();
  }
  return page;
}
}  // namespace

BOOLEAN ProgramVpd(U32 handle, U16* iocStatus, U32* iocLogInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, iocStatus, iocLogInfo);
  PrintMessage(OUTPUT_SILENT, "\tExecuting Operation: Parse VPD\n\n");

  U32 file = 0;
  const U8* content = nullptr;
  U32 textSize = 0;
  const BOOLEAN fileRead = CommandFileOne(&file, &content, &textSize);
  const CHAR* text = reinterpret_cast<const CHAR*>(content);

  MemBlock image;
  U32 imageSize = 0;
  ManPage1 page;
  BOOLEAN result = FALSE;
  if (fileRead &&
      ReceiveBlock(&image, [&](U8** raw) { return parseVpd(text, textSize, raw, &imageSize); })) {
    page = ReadWholeManPage1(handle, iocStatus, iocLogInfo);
  }
  if (page != nullptr) {
    PrintMessage(OUTPUT_SILENT, "\t\tManufacturing Page 1 Read Successfully\n");
    std::memcpy(page->VPD, image.get(), imageSize);
    if (writeManPage1(handle, page.get(), iocStatus, iocLogInfo)) {
      PrintMessage(OUTPUT_SILENT, "\t\tManufacturing Page 1 Written Successfully\n");
      result = TRUE;
    } else {
      PrintMessage(OUTPUT_SILENT, "\t\tProgramming VPD is not supported on this platform!\n");
    }
  }
  page.reset();
  image.reset();
  if (!result) {
    PrintMessage(OUTPUT_ERROR, "\t\tERROR:  VPD programming failed!\n\n");
  }
  return result;
}

BOOLEAN ShowVpd(U32 handle, U16* iocStatus, U32* iocLogInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, iocStatus, iocLogInfo);
  const ManPage1 page = ReadWholeManPage1(handle, iocStatus, iocLogInfo);
  if (page == nullptr) {
    PalPrintReason("Manufacturing page 1 could not be read whole%s.\n",
                   PalLastRequestFailureText().c_str());
    return FALSE;
  }
  return PrintVpd(page.get());
}
