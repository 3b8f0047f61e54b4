// The read-only reports of the manager. Every line is signalled OUTPUT_SILENT, so it is shown in
// every output mode; each quoted piece of a report is one message.
#include "manager/listing.h"

#include <cstring>

#include "manager/adapters.h"
#include "manager/output.h"
#include "pal/linux/linuxpal_memory.h"
#include "pal/linux/linuxpal_output.h"
#include "pal/linux/linuxpal_result.h"
#include "pal/linux/linuxpal_wrap.h"
#include "primitiv/flashval.h"
#include "primitiv/pageops.h"
#include "tesk2/tesk2_cnfg.h"
#include "tesk2/tesk2_fw.h"
#include "tesk2/tesk2_image.h"
#include "tesk2/tesk2_vpd.h"
#include "util/strops.h"

namespace {

constexpr const CHAR* NO_VALUE = "-----------";
constexpr U32 COLUMN_WIDTH = 13;      // a version column's text, padded with spaces
constexpr U32 BOARD_NAME_WIDTH = 15;  // board name columns

// The value text in a field of COLUMN_WIDTH characters (14 bytes with the NUL).
struct Column {
  CHAR text[COLUMN_WIDTH + 1];
};

Column MakeColumn(const CHAR* value) {
  Column c;
  PalPrintToBuffer(c.text, "%-*s", static_cast<int>(COLUMN_WIDTH), value);
  return c;
}

// Version word with Major in the top byte, printed Major first in decimal fields.
Column DecimalVersionColumn(U32 version) {
  return MakeColumn(DecimalVersionText(version).text);
}

Column HexVersionColumn(U32 version) {
  return MakeColumn(HexVersionText(version).text);
}

BOOLEAN AnyHpAdapter() {
  for (const ADAPTER_ENTRY* a = adapterList; a != nullptr; a = a->next) {
    if (a->ssvID == HP_SUB_SYSTEM_VENDOR_ID) {
      return TRUE;
    }
  }
  return FALSE;
}

void SayDashes(U32 count) {
  CHAR line[80];
  if (count >= sizeof(line)) {
    count = sizeof(line) - 1;
  }
  memset(line, '-', count);
  line[count] = '\0';
  PrintMessage(OUTPUT_SILENT, "%s\n\n", line);
}

// The first `width` bytes of a board-information field, zero bytes shown as spaces.
void BoardField(const U8* field, U32 width, CHAR* out) {
  for (U32 i = 0; i < width; i++) {
    out[i] = field[i] == 0 ? ' ' : static_cast<CHAR>(field[i]);
  }
  out[width] = '\0';
}

// A 16-byte board-information field printed character by character; a zero byte prints nothing,
// a field of zeros prints "N/A".
void SayBoardInfo(const CHAR* label, const U8* field, U32 width) {
  CHAR text[BOARD_INFO_STR_LENGTH + 1];
  U32 n = 0;
  BOOLEAN allZero = TRUE;
  for (U32 i = 0; i < width && i < BOARD_INFO_STR_LENGTH; i++) {
    if (field[i] != 0) {
      allZero = FALSE;
      text[n++] = static_cast<CHAR>(field[i]);
    }
  }
  text[n] = '\0';
  PrintMessage(OUTPUT_SILENT, "%s%s\n", label, allZero ? "N/A" : text);
}

// The upload of a whole flash region into *image (empty when the upload failed).
BOOLEAN UploadRegion(U32 handle, U8 imageType, MemBlock* image, U32* size, U16* status,
                     U32* logInfo) {
  *size = 0;
  return ReceiveBlock(image, [&](U8** raw) {
    return HandleFirmwareUpload(handle, imageType, raw, size, 0, status, logInfo);
  });
}

// TRUE when a page's header reports at least fieldsEnd bytes: a controller that answers with a
// shorter page holds none of the fields beyond, and the zeros the buffer was cleared with are no
// value.
BOOLEAN PageHolds(const TESK2_CONFIG_PAGE_HEADER& header, U32 fieldsEnd) {
  return 4u * header.PageLength >= fieldsEnd ? TRUE : FALSE;
}

// Manufacturing page 0, when the controller's page reaches to fieldsEnd.
BOOLEAN ReadBoardPage(U32 handle, TESK2_CONFIG_PAGE_MAN_0* man0, U32 fieldsEnd, U16* status,
                      U32* logInfo) {
  memset(man0, 0, sizeof(*man0));
  return readManPage0(handle, man0, status, logInfo) && PageHolds(man0->Header, fieldsEnd) ? TRUE
                                                                                           : FALSE;
}

constexpr U32 BOARD_NAME_END = offsetof(TESK2_CONFIG_PAGE_MAN_0, BoardName) + BOARD_INFO_STR_LENGTH;
constexpr U32 BOARD_INFO_END =
    offsetof(TESK2_CONFIG_PAGE_MAN_0, BoardTracerNumber) + BOARD_INFO_STR_LENGTH;
constexpr U32 NVDATA_VERSIONS_END =
    offsetof(TESK2_CONFIG_PAGE_IO_UNIT_0, NvdataVersionPersistent) + 4;

// The upload of the firmware region, handed back only when the region holds a firmware image: an
// erased region, or one too short for the image header or without its signatures, reads as no
// firmware (its zeros or erased bytes are no version); *image is then empty.
BOOLEAN UploadFirmwareImage(U32 handle, MemBlock* image, U32* size, U16* status, U32* logInfo) {
  if (!UploadRegion(handle, TESK2_FW_UPLOAD_ITYPE_FW_FLASH, image, size, status, logInfo)) {
    return FALSE;
  }
  if (FirmwareHeaderSignaturesValid(image->get(), *size)) {
    return TRUE;
  }
  image->reset();
  *size = 0;
  return FALSE;
}

// NVDATA directory header of the firmware's NVDATA image that fits the selected adapter.
const U8* FindFittingNvdata(const U8* fw, U32 fwSize, const U8** extImage) {
  const U8* ext = nullptr;
  if (!GetValidFirmwareExtendedImage(fw, fwSize, &ext, nullptr, TESK2_EXT_IMAGE_TYPE_NVDATA) ||
      ext == nullptr) {
    return nullptr;
  }
  *extImage = ext;
  return GetNvdataDirHeader(fw, fwSize, ext);
}

// One row of "-listall" for the selected adapter (its first column is already printed).
void ListAllRow(const ADAPTER_ENTRY* adapter, BOOLEAN hp, U16* status, U32* logInfo) {
  U32 handle = adapter->adapterHandle;
  if (hp) {
    TESK2_CONFIG_PAGE_MAN_0 man0;
    if (ReadBoardPage(handle, &man0, BOARD_NAME_END, status, logInfo)) {
      CHAR name[BOARD_INFO_STR_LENGTH + 1];
      BoardField(man0.BoardName, BOARD_INFO_STR_LENGTH, name);
      PrintMessage(OUTPUT_SILENT, "%s", name);
    } else {
      PrintMessage(OUTPUT_SILENT, " %-15s ", NO_VALUE);
    }
  } else {
    PrintMessage(OUTPUT_SILENT, "%s ", GetChipName());
  }

  if (!EnsureIOCOperational(FALSE)) {
    PrintMessage(OUTPUT_SILENT, "\tController not Operational, Update Firmware!\n");
    return;
  }

  MemBlock fw;
  U32 fwSize = 0;
  if (UploadFirmwareImage(handle, &fw, &fwSize, status, logInfo)) {
    PrintMessage(OUTPUT_SILENT, " %s ", DecimalVersionColumn(GetFWVersion(fw.get(), fwSize)).text);
    const U8* ext = nullptr;
    const U8* dir = FindFittingNvdata(fw.get(), fwSize, &ext);
    if (dir == nullptr) {
      PrintMessage(OUTPUT_SILENT, " %s ", MakeColumn(NO_VALUE).text);
    } else if (FwLoad32(dir + offsetof(CFGI_DIR_HEADER, Signature)) == CFGI_DIR_HEADER_SIGNATURE) {
      PrintMessage(OUTPUT_SILENT, " %s ",
                   HexVersionColumn(FwLoad32(dir + offsetof(CFGI_DIR_HEADER, NvdataVersion))).text);
    } else {
      PrintMessage(OUTPUT_SILENT, " %s ", HexVersionColumn(0).text);
    }
    fw.reset();
  } else {
    PrintMessage(OUTPUT_SILENT, " %s ", MakeColumn(NO_VALUE).text);
    PrintMessage(OUTPUT_SILENT, " %s ", MakeColumn(NO_VALUE).text);
    PrintMessage(OUTPUT_SILENT, " ");
  }

  MemBlock boot;
  U32 bootSize = 0;
  if (UploadRegion(handle, TESK2_FW_UPLOAD_ITYPE_BIOS_FLASH, &boot, &bootSize, status, logInfo)) {
    U32 version = GetBiosVersion(boot.get(), bootSize, TESK2_PCI_STRUCT_CD_TYPE_X86);
    PrintMessage(OUTPUT_SILENT, " %s ",
                 version == BIOS_VERSION_NONE ? MakeColumn("  No Image  ").text
                                              : DecimalVersionColumn(version).text);
    boot.reset();
  } else {
    PrintMessage(OUTPUT_SILENT, " %s ", MakeColumn(NO_VALUE).text);
  }
  PrintMessage(OUTPUT_SILENT, " ");

  if (hp) {
    PrintMessage(OUTPUT_SILENT, "\n");
  } else {
    PrintMessage(OUTPUT_SILENT, " %02x:%02x:%02x:%02x\n", adapter->segNum, adapter->busNum,
                 adapter->devNum, adapter->funcNum);
  }
}

// One row of "-listallboards" for the selected adapter (its first column is already printed).
void ListBoardsRow(const ADAPTER_ENTRY* adapter, BOOLEAN hp, U16* status, U32* logInfo) {
  U32 handle = adapter->adapterHandle;
  if (!hp) {
    PrintMessage(OUTPUT_SILENT, "%s ", GetChipName());
  }
  if (!EnsureIOCOperational(FALSE)) {
    PrintMessage(OUTPUT_SILENT, "\tController not Operational, Update Firmware!\n");
    return;
  }
  TESK2_CONFIG_PAGE_MAN_0 man0;
  CHAR name[BOARD_NAME_WIDTH + 1];
  if (ReadBoardPage(handle, &man0, BOARD_NAME_END, status, logInfo)) {
    BoardField(man0.BoardName, BOARD_NAME_WIDTH, name);
  } else {
    PalPrintToBuffer(name, "%-15s", "-------------");
  }
  PrintMessage(OUTPUT_SILENT, " %s ", name);

  CHAR serial[SERIAL_NUMBER_LENGTH + 1];
  memset(serial, ' ', sizeof(serial));
  GetSerialNumber(handle, status, logInfo, serial);
  PrintMessage(OUTPUT_SILENT, " %s \n", serial);
}

typedef void (*ROW_PRINTER)(const ADAPTER_ENTRY* adapter, BOOLEAN hp, U16* status, U32* logInfo);

// Selects and attaches each adapter in numbering order, prints its row, then restores the
// selection that was there before.
void ForEachAdapterRow(BOOLEAN leadingSpace, ROW_PRINTER printRow, BOOLEAN hp, U16* status,
                       U32* logInfo) {
  ADAPTER_ENTRY* remembered = adapterSelected;
  for (ADAPTER_ENTRY* a = adapterList; a != nullptr; a = a->next) {
    SetAdapterSelected(a);
    ConnectDisconnectController(a->adapterHandle);
    if (leadingSpace) {
      PrintMessage(OUTPUT_SILENT, " %d  ", static_cast<int>(a->adapterNum));
    } else {
      PrintMessage(OUTPUT_SILENT, "%d  ", static_cast<int>(a->adapterNum));
    }
    printRow(a, hp, status, logInfo);
  }
  PrintMessage(OUTPUT_SILENT, "\n");
  SetAdapterSelected(remembered);
  ConnectDisconnectController(remembered != nullptr ? remembered->adapterHandle : 0);
  *status = 0;
}

// A table of the adapters: its heading and the length of the rule under it, for a fleet with an
// HP adapter and for one without, whether the adapter numbers are indented, and the row printer.
struct ADAPTER_TABLE {
  const CHAR* hpHeading;
  U32 hpRule;
  const CHAR* heading;
  U32 rule;
  BOOLEAN leadingSpace;
  ROW_PRINTER printRow;
};

constexpr ADAPTER_TABLE kAdapterVersionsTable = {
    "Num   Board Name        FW Ver        NVDATA        x86-BIOS\n",
    65,
    "Num   Ctlr            FW Ver        NVDATA        x86-BIOS         PCI Addr\n",
    76,
    FALSE,
    ListAllRow,
};

constexpr ADAPTER_TABLE kBoardsTable = {
    " Num   Board Name   Serial Number        \n",
    41,
    " Num   Ctlr       Board Name   Serial Number        \n",
    52,
    TRUE,
    ListBoardsRow,
};

BOOLEAN ListAdapterTable(const ADAPTER_TABLE& table, U16* status, U32* logInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, status, logInfo);
  const BOOLEAN hp = AnyHpAdapter();
  PrintMessage(OUTPUT_SILENT, "%s", hp ? table.hpHeading : table.heading);
  SayDashes(hp ? table.hpRule : table.rule);
  ForEachAdapterRow(table.leadingSpace, table.printRow, hp, status, logInfo);
  return TRUE;
}

}  // namespace

BOOLEAN ReadSasAddress(U32 handle, U32* high, U32* low, U16* status, U32* logInfo) {
  MemHolder<TESK2_CONFIG_PAGE_MAN_5> page;
  if (!ReceiveBlock(&page,
                    [&](TESK2_CONFIG_PAGE_MAN_5** raw) {
                      return readManPage5(handle, raw, status, logInfo);
                    }) ||
      page == nullptr) {
    return FALSE;
  }
  U32 pageBytes = static_cast<U32>(page->Header.PageLength) * 4;
  BOOLEAN found = FALSE;
  if (pageBytes >= offsetof(TESK2_CONFIG_PAGE_MAN_5, Phy) + sizeof(TESK2_MANUFACTURING5_ENTRY)) {
    *high = page->Phy[0].WWID.High;
    *low = page->Phy[0].WWID.Low;
    found = TRUE;
  }
  return found;
}

BOOLEAN FindVpdSerialNumber(const U8* vpd, U32 vpdSize, CHAR* serialNum) {
  BOOLEAN found = FALSE;
  const auto takeSerial = [&](const tesk2::VpdKeyword& keyword) {
    if (keyword.name[0] != 'S' || keyword.name[1] != 'N') {
      return true;
    }
    // The first nine bytes of the value, whatever its length says, as far as the area goes.
    const U32 room = vpdSize - keyword.valueAt;
    for (U32 i = 0; i < SERIAL_NUMBER_LENGTH && i < room; i++) {
      serialNum[i] = static_cast<CHAR>(vpd[keyword.valueAt + i]);
    }
    serialNum[SERIAL_NUMBER_LENGTH] = '\0';
    found = TRUE;
    return false;
  };
  tesk2::WalkVpdResources(vpd, vpdSize, [&](const tesk2::VpdResource& resource) {
    return tesk2::WalkVpdKeywords(vpd, vpdSize, resource, takeSerial);
  });
  return found;
}

void GetSerialNumber(U32 pciChip, U16* status, U32* logInfo, CHAR* serialNum) {
  const MemHolder<TESK2_CONFIG_PAGE_MAN_1> page = MemAllocHolder<TESK2_CONFIG_PAGE_MAN_1>();
  BOOLEAN found = FALSE;
  if (page != nullptr && readManPage1(pciChip, page.get(), status, logInfo)) {
    found = FindVpdSerialNumber(page->VPD, sizeof(page->VPD), serialNum);
  }
  if (!found) {
    strcpy(serialNum, "N/A");
  }
}

BOOLEAN ListAllAdapters(U32 pciChip, U16* status, U32* logInfo) {
  (void)pciChip;
  return ListAdapterTable(kAdapterVersionsTable, status, logInfo);
}

BOOLEAN ListAllBoards(U32 pciChip, U16* status, U32* logInfo) {
  (void)pciChip;
  return ListAdapterTable(kBoardsTable, status, logInfo);
}

namespace {

void PrintSasAddressLine(U32 pciChip, U16* status, U32* logInfo) {
  U32 high = 0;
  U32 low = 0;
  if (ReadSasAddress(pciChip, &high, &low, status, logInfo)) {
    PrintMessage(OUTPUT_SILENT, "\tSAS Address                    : %07x-%01x-%04x-%04x\n",
                 high >> 4, high & 0xF, low >> 16, low & 0xFFFF);
  } else {
    PrintMessage(OUTPUT_SILENT, "\tSAS Address                    : Undetermined\n");
  }
}

void PrintNvdataVersionLines(U32 pciChip, U16* status, U32* logInfo) {
  TESK2_CONFIG_PAGE_IO_UNIT_0 io0;
  memset(&io0, 0, sizeof(io0));
  if (readIoUnitPage0(pciChip, &io0, status, logInfo) &&
      PageHolds(io0.Header, NVDATA_VERSIONS_END)) {
    U32 d = io0.NvdataVersionDefault;
    U32 p = io0.NvdataVersionPersistent;
    PrintMessage(OUTPUT_SILENT, "\tNVDATA Version (Default)       : %s\n", HexVersionText(d).text);
    PrintMessage(OUTPUT_SILENT, "\tNVDATA Version (Persistent)    : %s\n", HexVersionText(p).text);
  } else {
    PrintMessage(OUTPUT_SILENT, "\tNVDATA Version (Default)       : Undetermined\n");
    PrintMessage(OUTPUT_SILENT, "\tNVDATA Version (Persistent)    : Undetermined\n");
  }
}

// The text of a fixed-width product-ID field without its NUL bytes.
template <U32 N>
void CopyWithoutNuls(const U8* field, CHAR (&text)[N + 1]) {
  U32 n = 0;
  for (U32 i = 0; i < N; i++) {
    if (field[i] != 0) text[n++] = static_cast<CHAR>(field[i]);
  }
  text[n] = '\0';
}

// The vendor and product of the NVDATA image that fits the controller; FALSE when none does.
BOOLEAN PrintNvdataIdentityLines(const U8* fw, U32 fwSize) {
  const U8* ext = nullptr;
  const U8* prodId = nullptr;
  if (FindFittingNvdata(fw, fwSize, &ext) != nullptr) {
    prodId = GetNvdataProdId(fw, fwSize, ext);
  }
  if (prodId == nullptr) {
    PrintMessage(OUTPUT_SILENT, "\tNVDATA Vendor                  : Undetermined\n");
    PrintMessage(OUTPUT_SILENT, "\tNVDATA Product ID              : Undetermined\n");
    return FALSE;
  }
  CHAR vendor[9];
  CHAR product[17];
  CopyWithoutNuls<8>(prodId + offsetof(CFGI_PROD_ID, VendorId), vendor);
  CopyWithoutNuls<16>(prodId + offsetof(CFGI_PROD_ID, ProductId), product);
  PrintMessage(OUTPUT_SILENT, "\tNVDATA Vendor                  : %s\n", vendor);
  PrintMessage(OUTPUT_SILENT, "\tNVDATA Product ID              : %s\n", product);
  return TRUE;
}

// The firmware lines from the controller's uploaded image. *uploaded tells whether the upload
// worked, the result whether a fitting NVDATA image was found in it.
BOOLEAN PrintFirmwareLines(U32 pciChip, BOOLEAN* uploaded, U16* status, U32* logInfo) {
  MemBlock fw;
  U32 fwSize = 0;
  *uploaded = UploadFirmwareImage(pciChip, &fw, &fwSize, status, logInfo);
  if (!*uploaded) {
    PrintMessage(OUTPUT_SILENT, "\tFirmware information could not be retrieved\n");
    return FALSE;
  }
  U16 productId = GetProdId(fw.get(), fwSize);
  U16 productType = productId & TESK2_FW_HEADER_PID_PROD_MASK;
  PrintMessage(OUTPUT_SILENT, "\tFirmware Product ID            : 0x%04x ", productId);
  PrintMessage(OUTPUT_SILENT, "%s",
               productType == TESK2_FW_HEADER_PID_PROD_TARGET_INITIATOR_SCSI ? "(IT)\n"
               : productType == TESK2_FW_HEADER_PID_PROD_IR_SCSI             ? "(IR)\n"
                                                                             : "\n");
  U32 v = GetFWVersion(fw.get(), fwSize);
  PrintMessage(OUTPUT_SILENT, "\tFirmware Version               : %s\n",
               DecimalVersionText(v).text);
  return PrintNvdataIdentityLines(fw.get(), fwSize);
}

// The boot code versions from the controller's uploaded boot region; FALSE when the upload
// failed.
BOOLEAN PrintBootLines(U32 pciChip, U16* status, U32* logInfo) {
  MemBlock boot;
  U32 bootSize = 0;
  BOOLEAN uploaded =
      UploadRegion(pciChip, TESK2_FW_UPLOAD_ITYPE_BIOS_FLASH, &boot, &bootSize, status, logInfo);
  if (!uploaded) {
    PrintMessage(OUTPUT_SILENT, "\tBIOS information could not be retrieved\n");
    return FALSE;
  }
  struct BootLine {
    const CHAR* label;
    U8 codeType;
  };
  static constexpr BootLine bootLines[] = {
      {"\tBIOS Version                   : ", TESK2_PCI_STRUCT_CD_TYPE_X86},
      {"\tUEFI BSD Version               : ", TESK2_PCI_STRUCT_CD_TYPE_EFI},
      {"\tFCODE Version                  : ", TESK2_PCI_STRUCT_CD_TYPE_OPEN_FW},
  };
  for (const BootLine& line : bootLines) {
    U32 version = GetBiosVersion(boot.get(), bootSize, line.codeType);
    if (version == BIOS_VERSION_NONE) {
      PrintMessage(OUTPUT_SILENT, "%sN/A\n", line.label);
    } else {
      PrintMessage(OUTPUT_SILENT, "%s%s\n", line.label, DecimalVersionText(version).text);
    }
  }
  return TRUE;
}

void PrintBoardLines(U32 pciChip, U16* status, U32* logInfo) {
  TESK2_CONFIG_PAGE_MAN_0 man0;
  if (ReadBoardPage(pciChip, &man0, BOARD_INFO_END, status, logInfo)) {
    SayBoardInfo("\tBoard Name                     : ", man0.BoardName, BOARD_INFO_STR_LENGTH);
    SayBoardInfo("\tBoard Assembly                 : ", man0.BoardAssembly, BOARD_INFO_STR_LENGTH);
    SayBoardInfo("\tBoard Tracer Number            : ", man0.BoardTracerNumber,
                 BOARD_INFO_STR_LENGTH);
  }
}

}  // namespace

BOOLEAN ListAdapter(U32 pciChip, U16* status, U32* logInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, status, logInfo);
  const ADAPTER_ENTRY* adapter = adapterSelected;
  if (adapter == nullptr) {
    return FALSE;
  }
  PrintMessage(OUTPUT_SILENT, "\tController Number              : %d\n",
               static_cast<int>(adapter->adapterNum));
  PrintMessage(OUTPUT_SILENT, "\tController                     : %s\n", GetChipName());
  PrintMessage(OUTPUT_SILENT, "\tPCI Address                    : %02x:%02x:%02x:%02x\n",
               adapter->segNum, adapter->busNum, adapter->devNum, adapter->funcNum);
  PrintSasAddressLine(pciChip, status, logInfo);
  PrintNvdataVersionLines(pciChip, status, logInfo);
  BOOLEAN fwUploaded = FALSE;
  BOOLEAN nvdataFound = PrintFirmwareLines(pciChip, &fwUploaded, status, logInfo);
  BOOLEAN bootUploaded = PrintBootLines(pciChip, status, logInfo);
  PrintBoardLines(pciChip, status, logInfo);
  PrintMessage(OUTPUT_SILENT, "\n");
  return (fwUploaded && nvdataFound && bootUploaded) ? TRUE : FALSE;
}

BOOLEAN ListSasAddress(U32 pciChip, U16* status, U32* logInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, status, logInfo);
  U32 high = 0;
  U32 low = 0;
  if (!ReadSasAddress(pciChip, &high, &low, status, logInfo)) {
    PrintMessage(OUTPUT_SILENT,
                 "\tERROR: The SAS Address for the controller could not be determined.\n\n");
    return FALSE;
  }
  PrintMessage(OUTPUT_SILENT, "\tThe SAS Address for the controller is: %07x-%01x-%04x-%04x\n\n",
               high >> 4, high & 0xF, low >> 16, low & 0xFFFF);
  return TRUE;
}

BOOLEAN ListTamselVer(U32 pciChip, U16* status, U32* logInfo) {
  (void)pciChip;
  PrintMessage(OUTPUT_SILENT, "\tTamsel Version is: %s (%s) \n\n", TAMSEL_VER_STRING,
               TAMSEL_VER_DATE);
  PalSetOutputs(PAL_NO_EXCHANGE, status, logInfo);
  return TRUE;
}
