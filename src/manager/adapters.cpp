// The adapter list, adapter selection and the controller-operational check.
#include "manager/adapters.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "manager/memtrack.h"
#include "manager/output.h"
#include "manager/resmngr.h"
#include "pal/linux/linuxpal_chars.h"
#include "pal/linux/linuxpal_files.h"
#include "pal/linux/linuxpal_ioc.h"
#include "pal/linux/linuxpal_output.h"
#include "pal/linux/linuxpal_result.h"
#include "primitiv/runcontext.h"
#include "pal/linux/linuxpal_reason.h"
#include "tesk2/tesk2_chips.h"

ADAPTER_ENTRY* adapterList = nullptr;
ADAPTER_ENTRY* adapterSelected = nullptr;

// The handle the program is attached to, 0 for none.
static U32 gAttachedHandle = 0;
// Whether the selection was made by PCI address.
static BOOLEAN gChosenByPci = FALSE;

namespace {

// Width a listed revision's name is padded to, so that names line up in listings.
constexpr int CHIP_NAME_WIDTH = 14;
// Room for the longest name: a family and "(Rev 255)".
constexpr size_t CHIP_NAME_SIZE = 32;
static_assert(tesk2::chipcheck::kListingWidth == CHIP_NAME_WIDTH &&
                  tesk2::chipcheck::kMaxNameLength + sizeof("(Rev 255)") <= CHIP_NAME_SIZE,
              "every chip's name fits the name buffer, a listed revision's its column");

// Shared result buffer of ChipNameFor and GetChipName: a caller that needs two names at once must
// copy the first.
CHAR gChipName[CHIP_NAME_SIZE];

}  // namespace

const CHAR* ChipNameFor(U16 deviceID, U8 revID) {
  gChipName[0] = '\0';
  const tesk2::ChipRow* chip = tesk2::FindChip(deviceID);
  if (chip == nullptr || chip->revisionCount == 0) {
    return gChipName;  // a chip the listing does not name
  }
  if (revID < chip->revisionCount) {
    CHAR name[sizeof(gChipName)];
    snprintf(name, sizeof(name), "%s(%s)", chip->name, chip->revisions[revID]);
    snprintf(gChipName, sizeof(gChipName), "%-*s", CHIP_NAME_WIDTH, name);
  } else {
    snprintf(gChipName, sizeof(gChipName), "%s(Rev %d)", chip->name, revID);
  }
  return gChipName;
}

void SetAdapterSelected(ADAPTER_ENTRY* adapter) {
  adapterSelected = adapter;
  runContext.adapter =
      adapter == nullptr
          ? RUN_ADAPTER{}
          : RUN_ADAPTER{
                TRUE,           adapter->adapterNum, adapter->adapterHandle, adapter->deviceID,
                adapter->revID, adapter->ssvID,      adapter->ssID};
}

const CHAR* GetChipName() {
  if (adapterSelected == nullptr) {
    gChipName[0] = '\0';
    return gChipName;
  }
  return ChipNameFor(adapterSelected->deviceID, adapterSelected->revID);
}

// Note the order of the last arguments: device and function come before bus. Nothing checks for a
// duplicate handle or number; FindAdapterByNum returns the earliest match.
BOOLEAN CreateAdapter(U32 handle, U32 index, U16 vendorID, U16 deviceID, U16 ssvID, U16 ssID,
                      U8 revID, U8 dev, U8 func, U8 bus, U16 segment) {
  auto* entry = static_cast<ADAPTER_ENTRY*>(TrackMem(sizeof(ADAPTER_ENTRY)));
  if (entry == nullptr) {
    return FALSE;
  }
  entry->adapterHandle = handle;
  entry->adapterNum = index;
  entry->deviceID = deviceID;
  entry->vendorID = vendorID;
  entry->ssvID = ssvID;
  entry->ssID = ssID;
  entry->revID = revID;
  entry->busNum = bus;
  entry->devNum = dev;
  entry->funcNum = func;
  entry->segNum = segment;
  entry->next = nullptr;
  // Walking the link fields rather than the records lets the first append, where the link is
  // adapterList itself, work like any other.
  ADAPTER_ENTRY** tail = &adapterList;
  while (*tail != nullptr) {
    tail = &(*tail)->next;
  }
  *tail = entry;
  return TRUE;
}

void ClearAdapterList() {
  adapterList = nullptr;
  SetAdapterSelected(nullptr);
  gAttachedHandle = 0;
  gChosenByPci = FALSE;
}

BOOLEAN AdapterChosenByPciAddress() {
  return adapterSelected != nullptr ? gChosenByPci : FALSE;
}

ADAPTER_ENTRY* FindAdapterByNum(U32 adapterNum) {
  for (ADAPTER_ENTRY* a = adapterList; a != nullptr; a = a->next) {
    if (a->adapterNum == adapterNum) {
      return a;
    }
  }
  return nullptr;
}

// Hands back the old controller with ReconnectController before taking the new one with
// DisconnectController. Handle 0 does just the first half, and the handle already attached needs
// no call.
BOOLEAN ConnectDisconnectController(U32 handle) {
  if (handle == gAttachedHandle) {
    return TRUE;
  }
  BOOLEAN result = TRUE;
  if (gAttachedHandle != 0) {
    result = ReconnectController(gAttachedHandle);
  }
  if (handle != 0) {
    // Called even when handing back the old controller failed; the result is TRUE only if both
    // steps succeeded.
    BOOLEAN disconnected = DisconnectController(handle);
    result = (result && disconnected) ? TRUE : FALSE;
  }
  gAttachedHandle = handle;
  return result;
}

BOOLEAN EnsureIOCOperational(BOOLEAN requestFirmwareImage) {
  if (adapterSelected == nullptr) {
    return FALSE;
  }
  U32 handle = adapterSelected->adapterHandle;
  U32 state = GetIOCState(handle);
  U16 iocStatus = 0;
  U32 iocLogInfo = 0;
  BOOLEAN result = FALSE;

  switch (state & TESK2_IOC_STATE_MASK) {
    case TESK2_IOC_STATE_READY:
      result = SendIOCInit(handle, &iocStatus, &iocLogInfo);
      (void)GetIOCState(handle);
      break;
    case TESK2_IOC_STATE_OPERATIONAL:
      if (((state & TESK2_DOORBELL_WHO_INIT_MASK) >> TESK2_DOORBELL_WHO_INIT_SHIFT) ==
          TESK2_WHOINIT_MANUFACTURER) {
        return TRUE;
      }
      result = SendIOCInit(handle, &iocStatus, &iocLogInfo);
      break;
    default:
      result = FALSE;
      break;
  }

  if (!requestFirmwareImage || result) {
    return result;
  }
  // A pending flash or boot-image command is trusted to bring the controller up.
  if (tertiaryOps != nullptr || quaternaryOps != nullptr) {
    return TRUE;
  }
  if (outputFlags == OUTPUT_SILENT) {
    PrintMessage(
        OUTPUT_ERROR,
        "\tERROR: Selected Adapter does not have valid firmware!\n\tPlease run utility again and "
        "flash firmware.\n");
    return FALSE;
  }

  COMMAND_NODE* flash = NewCommandNode(OP_CODE_FW_FLASH);
  if (flash == nullptr) {
    return FALSE;
  }
  PrintMessage(
      OUTPUT_NORMAL,
      "\tController is not operational. A firmware download is required.\nEnter firmware file "
      "name or quit to exit: ");
  GetInputString(inputBuffer);
  if (strcmp(inputBuffer, QUIT_PROGRAM) == 0) {
    return FALSE;
  }

  // The file belongs to the new command.
  if (!SetCommandFileOne(flash, inputBuffer, "rb")) {
    if (flash->fileOne != INVALID_FILE) {
      FileClose(flash->fileOne);
      flash->fileOne = INVALID_FILE;
    }
    return FALSE;
  }
  AppendCommand(&tertiaryOps, flash);
  return TRUE;
}

// ---- Selection handlers ----------------------------------------------------------------------

// Selects and attaches to an adapter and announces it.
static void SelectAdapter(ADAPTER_ENTRY* adapter) {
  SetAdapterSelected(adapter);
  ConnectDisconnectController(adapter->adapterHandle);
  PrintMessage(OUTPUT_SILENT, "\tAdapter Selected is a Zandri SAS: %s\n\n", GetChipName());
}

BOOLEAN ChooseAdapterByNum(U32 pciChip, U16* status, U32* logInfo) {
  (void)pciChip;
  PalSetOutputs(PAL_NO_EXCHANGE, status, logInfo);
  U32 wanted = 0;
  U32 wantedHigh = 0;
  GetIntOneLow(&wanted);
  GetIntOneHigh(&wantedHigh);
  // Adapter numbers live in the low word. A number with a high word is beyond every adapter
  // number: taking its low word alone would select another adapter than the one typed
  // (0x100000001 is not adapter 1), so it selects none.
  ADAPTER_ENTRY* adapter = wantedHigh != 0 ? nullptr : FindAdapterByNum(wanted);
  if (adapter == nullptr) {
    U32 count = 0;
    for (const ADAPTER_ENTRY* a = adapterList; a != nullptr; a = a->next)
      count++;
    if (wantedHigh != 0) {
      PalPrintReason(
          "No adapter has the number 0x%X%08X: %u adapter(s) were found, numbered from "
          "0.\n",
          wantedHigh, wanted, count);
    } else {
      PalPrintReason("No adapter has the number %u: %u adapter(s) were found, numbered from 0.\n",
                     wanted, count);
    }
    return FALSE;
  }
  SelectAdapter(adapter);
  gChosenByPci = FALSE;
  PrintMessage(OUTPUT_DEBUG, "\tChip status %08X:\n\n", GetIOCState(adapter->adapterHandle));
  return EnsureIOCOperational(TRUE);
}

// Parses one field of 1 to maxDigits hexadecimal digits.
static bool ParseHexField(const CHAR* begin, const CHAR* end, size_t maxDigits, U32* value) {
  size_t len = static_cast<size_t>(end - begin);
  if (len == 0 || len > maxDigits) {
    return false;
  }
  U32 v = 0;
  for (const CHAR* p = begin; p < end; p++) {
    U8 digit = CharToInt(*p, 16);
    if (digit > 15) {
      return false;
    }
    v = (v << 4) | digit;
  }
  *value = v;
  return true;
}

// Splits the text at the colons first and picks the form by the number of fields. "1:3:0:2" is
// segment 1, bus 3, device 0, function 2, while "03:00.0" has just two fields and fails. The
// outputs are written only on success.
BOOLEAN ParsePciAddress(const CHAR* text, U16* segment, U8* bus, U8* dev, U16* func) {
  if (text == nullptr) {
    return FALSE;
  }
  const CHAR* fields[5];
  const CHAR* ends[5];
  size_t count = 0;
  const CHAR* start = text;
  // The terminating null closes the last field just as a colon does, so the loop ends after
  // storing it. An empty field is stored here and rejected later for its zero length.
  for (const CHAR* p = text;; p++) {
    if (*p == ':' || *p == '\0') {
      if (count == 4) {
        return FALSE;  // more than four fields
      }
      fields[count] = start;
      ends[count] = p;
      count++;
      if (*p == '\0') {
        break;
      }
      start = p + 1;
    }
  }
  U32 s = 0, b = 0, d = 0, f = 0;
  if (count == 3) {
    if (!ParseHexField(fields[0], ends[0], 2, &b) || !ParseHexField(fields[1], ends[1], 2, &d) ||
        !ParseHexField(fields[2], ends[2], 2, &f)) {
      return FALSE;
    }
    // The three-field form keeps the low four bits of the function, so 1F becomes F; the
    // four-field form takes up to four digits unmasked.
    f &= 0xF;
  } else if (count == 4) {
    if (!ParseHexField(fields[0], ends[0], 2, &s) || !ParseHexField(fields[1], ends[1], 2, &b) ||
        !ParseHexField(fields[2], ends[2], 2, &d) || !ParseHexField(fields[3], ends[3], 4, &f)) {
      return FALSE;
    }
  } else {
    return FALSE;
  }
  *segment = static_cast<U16>(s);
  *bus = static_cast<U8>(b);
  *dev = static_cast<U8>(d);
  *func = static_cast<U16>(f);
  return TRUE;
}

// The start of a selection by text: no controller exchange yet, and the command's text.
static const CHAR* SelectionText(U16* status, U32* logInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, status, logInfo);
  CHAR* text = nullptr;
  GetString(&text);
  return text;
}

BOOLEAN ChooseAdapterByPci(U32 pciChip, U16* status, U32* logInfo) {
  (void)pciChip;
  const CHAR* text = SelectionText(status, logInfo);
  U16 segment = 0;
  U8 bus = 0;
  U8 dev = 0;
  U16 func = 0;
  if (!ParsePciAddress(text, &segment, &bus, &dev, &func)) {
    PrintMessage(OUTPUT_SILENT,
                 "\tERROR: Invalid PCI address %s: expected [segment:]bus:dev:func in hex\n", text);
    return FALSE;
  }
  for (ADAPTER_ENTRY* a = adapterList; a != nullptr; a = a->next) {
    if (a->busNum == bus && a->devNum == dev && a->funcNum == func &&
        (segment == 0 || segment == a->segNum)) {
      SelectAdapter(a);
      gChosenByPci = TRUE;
      return EnsureIOCOperational(TRUE);
    }
  }
  PalPrintReason("No adapter at PCI address %s%s.\n", text,
                 segment != 0 ? " (every adapter here is in segment 0)" : "");
  return FALSE;
}

// Places digits from the top of a 16-bit value: in "1000:3020" the 3 is shifted by 12 and the 2 by
// 4, giving 0x3020. Exactly four digits are required on each side, and a second colon counts as an
// illegal character.
BOOLEAN ParseSsidText(const CHAR* text, U16* ssvid, U16* ssdid) {
  U32 value = 0;
  U32 digits = 0;
  bool colonSeen = false;
  U16 wantedSsvid = 0xFFFF;
  for (const CHAR* p = text; *p != '\0'; p++) {
    if (*p == ':' && !colonSeen) {
      if (digits != 4) {
        PrintMessage(OUTPUT_SILENT, "\tIllegal SSVID value found (%04x)\n", value);
        return FALSE;
      }
      wantedSsvid = static_cast<U16>(value);
      value = 0;
      digits = 0;
      colonSeen = true;
      continue;
    }
    U8 digit = CharToInt(*p, 16);
    if (*p == ':' || digit > 15) {
      PrintMessage(OUTPUT_SILENT, "\tIllegal Character \"%c\" found in command line\n", *p);
      return FALSE;
    }
    if (digits < 4) {
      value |= static_cast<U32>(digit) << (12 - 4 * digits);
    } else {
      value = (value & 0xFFF0) | digit;  // further digits go into the lowest digit
    }
    digits++;
  }
  if (digits != 4) {
    PrintMessage(OUTPUT_SILENT, "\tIllegal SSDID value found (%04x)\n", value);
    return FALSE;
  }
  *ssvid = wantedSsvid;
  *ssdid = static_cast<U16>(value);
  return TRUE;
}

BOOLEAN CheckAdapterBySsid(U32 pciChip, U16* status, U32* logInfo) {
  (void)pciChip;
  const CHAR* text = SelectionText(status, logInfo);
  U16 ssvid = 0;
  U16 ssdid = 0;
  if (!ParseSsidText(text, &ssvid, &ssdid)) {
    return FALSE;
  }
  // Checked after parsing, so malformed text is reported even when no adapter is selected.
  if (adapterSelected == nullptr) {
    return FALSE;
  }
  if (adapterSelected->ssvID == ssvid && adapterSelected->ssID == ssdid) {
    PrintMessage(OUTPUT_SILENT, "\tCurrent adapter verified for SSVID:SSDID (%04x:%04x)\n\n", ssvid,
                 ssdid);
    return TRUE;
  }
  PrintMessage(OUTPUT_SILENT, "\tFailed SSVID:SSDID check\n");
  PrintMessage(OUTPUT_SILENT, "\t\tSSVID to check: %04x - SSVID found: %04x\n", ssvid,
               adapterSelected->ssvID);
  PrintMessage(OUTPUT_SILENT, "\t\tSSDID to check: %04x - SSDID found: %04x\n", ssdid,
               adapterSelected->ssID);
  return FALSE;
}
