// Firmware and boot image layouts: the firmware image header, extended-image headers, the
// supported-devices table, the NVDATA directory header and product-ID record, and the PCI
// expansion-ROM pieces of a boot image (ROM header, PCI data structure, application image header).
//
// The structures document the exact file layouts and fix every offset at compile time. Image bytes
// are never accessed through them: fields are read from the byte buffer at offsetof() positions
// with the little-endian loaders below, after a bounds check against the buffer.
#pragma once

#include <cstddef>
#include <cstring>

#include "basetypes.h"
#include "tesk2_le.h"

// ---------------------------------------------------------------------------------------------
// Little-endian access to image bytes (no alignment assumed).

// The names image code uses for the one set of loaders of the wire headers (tesk2_le.h).
inline U16 FwLoad16(const U8* p) {
  // Needs two readable bytes at p and checks nothing itself, so the caller runs FwRangeInside
  // first. The low byte comes first: the file bytes 55 AA load as 0xAA55, which is
  // TESK2_PCI_ROM_HDR_SIGNATURE.
  return tesk2::GetLe16(p);
}
inline U32 FwLoad32(const U8* p) {
  // Needs four readable bytes at p, aligned or not. The file bytes 50 43 49 52 ("PCIR") load as
  // 0x52494350, so the result compares directly with TESK2_PCI_STRUCT_SIGNATURE.
  return tesk2::GetLe32(p);
}
inline void FwStore16(U8* p, U16 v) {
  // Overwrites two bytes in place, low byte first, with no bounds check: storing 0x1234 leaves 34
  // 12.
  tesk2::PutLe16(p, v);
}
inline void FwStore32(U8* p, U32 v) {
  // Overwrites four bytes in place with no bounds check. A value written here reads back unchanged
  // through FwLoad32, whatever the byte order of the host.
  tesk2::PutLe32(p, v);
}

// TRUE when [offset, offset + length) lies inside a buffer of bufferSize bytes (no overflow).
inline BOOLEAN FwRangeInside(U32 bufferSize, U32 offset, U32 length) {
  return (offset <= bufferSize && length <= bufferSize - offset) ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------------------------
// Version word: Dev (bits 0-7), Unit (8-15), Minor (16-23), Major (24-31).

typedef struct _TESK2_VERSION_STRUCT {
  U8 Dev;
  U8 Unit;
  U8 Minor;
  U8 Major;
} TESK2_VERSION_STRUCT;
typedef union _TESK2_VERSION_UNION {
  TESK2_VERSION_STRUCT Struct;
  U32 Word;
} TESK2_VERSION_UNION;
static_assert(sizeof(TESK2_VERSION_STRUCT) == 4);
static_assert(sizeof(TESK2_VERSION_UNION) == 4);
static_assert(offsetof(TESK2_VERSION_STRUCT, Dev) == 0);
static_assert(offsetof(TESK2_VERSION_STRUCT, Unit) == 1);
static_assert(offsetof(TESK2_VERSION_STRUCT, Minor) == 2);
static_assert(offsetof(TESK2_VERSION_STRUCT, Major) == 3);

#define FW_VERSION_MAJOR(v) (((v) >> 24) & 0xFF)
#define FW_VERSION_MINOR(v) (((v) >> 16) & 0xFF)
#define FW_VERSION_UNIT(v) (((v) >> 8) & 0xFF)
#define FW_VERSION_DEV(v) ((v)&0xFF)

// ---------------------------------------------------------------------------------------------
// Firmware image header, at offset 0 of a firmware image.

#define TESK2_FW_HEADER_SIZE (256)
#define TESK2_FW_HEADER_SIGNATURE (0xEA000000)
#define TESK2_FW_HEADER_SIGNATURE0 (0x5AFAA55A)
#define TESK2_FW_HEADER_SIGNATURE1 (0xA55AFAA5)
#define TESK2_FW_HEADER_SIGNATURE2 (0x5AA55AFA)

#define TESK2_FW_HEADER_PID_PROD_MASK (0x0F00)
#define TESK2_FW_HEADER_PID_PROD_TARGET_INITIATOR_SCSI (0x0200)
#define TESK2_FW_HEADER_PID_PROD_IR_SCSI (0x0700)

// The order of members gives the file layout without padding: the 16-bit fields come in pairs and
// the names are 32 bytes long, so each U32 falls on a multiple of four. The suffix of a reserved
// field is its offset in hex, for example Reserved26 at byte 38 and ReservedD0 at byte 208. Keep
// that up when a reserved word is given a meaning.
typedef struct _TESK2_FW_IMAGE_HEADER {
  U32 Signature;
  U32 Signature0;
  U32 Signature1;
  U32 Signature2;
  U32 TESKVersion;
  U32 FWVersion;
  U32 NVDATAVersion;
  U32 PackageVersion;
  U16 VendorID;
  U16 ProductID;
  U16 ProtocolFlags;
  U16 Reserved26;
  U32 IOCCapabilities;
  U32 ImageSize;
  // This is file data, so a position derived from it needs its own FwRangeInside check, covering
  // the whole structure to be read there, before the first load.
  U32 NextImageHeaderOffset;
  U32 Checksum;
  U32 Reserved38;
  U32 Reserved3C;
  U32 Reserved40;
  U32 Reserved44;
  U32 Reserved48;
  U32 Reserved4C;
  U32 Reserved50;
  U32 Reserved54;
  U32 Reserved58;
  U32 Reserved5C;
  U32 Reserved60;
  U32 FirmwareVersionNameWhat;
  // All 32 bytes may be text, leaving no terminating zero. Copy with a limit of 32; a search for
  // the terminator could otherwise run on into VendorNameWhat. The same holds for VendorName and
  // PackageName.
  U8 FirmwareVersionName[32];
  U32 VendorNameWhat;
  U8 VendorName[32];
  U32 PackageNameWhat;
  U8 PackageName[32];
  U32 ReservedD0;
  U32 ReservedD4;
  U32 ReservedD8;
  U32 ReservedDC;
  U32 ReservedE0;
  U32 ReservedE4;
  U32 ReservedE8;
  U32 ReservedEC;
  U32 ReservedF0;
  U32 ReservedF4;
  U32 ReservedF8;
  U32 ReservedFC;
} TESK2_FW_IMAGE_HEADER;
// Catches an added or dropped field as well as padding: 32 bytes of words, 8 of 16-bit fields, 60
// of words, 108 for the three names with their What words, and 48 reserved make 256.
static_assert(sizeof(TESK2_FW_IMAGE_HEADER) == TESK2_FW_HEADER_SIZE);
static_assert(offsetof(TESK2_FW_IMAGE_HEADER, Signature) == 0);
static_assert(offsetof(TESK2_FW_IMAGE_HEADER, Signature0) == 4);
static_assert(offsetof(TESK2_FW_IMAGE_HEADER, Signature1) == 8);
static_assert(offsetof(TESK2_FW_IMAGE_HEADER, Signature2) == 12);
static_assert(offsetof(TESK2_FW_IMAGE_HEADER, TESKVersion) == 16);
static_assert(offsetof(TESK2_FW_IMAGE_HEADER, FWVersion) == 20);
static_assert(offsetof(TESK2_FW_IMAGE_HEADER, NVDATAVersion) == 24);
static_assert(offsetof(TESK2_FW_IMAGE_HEADER, PackageVersion) == 28);
static_assert(offsetof(TESK2_FW_IMAGE_HEADER, VendorID) == 32);
static_assert(offsetof(TESK2_FW_IMAGE_HEADER, ProductID) == 34);
static_assert(offsetof(TESK2_FW_IMAGE_HEADER, ProtocolFlags) == 36);
static_assert(offsetof(TESK2_FW_IMAGE_HEADER, Reserved26) == 38);
static_assert(offsetof(TESK2_FW_IMAGE_HEADER, IOCCapabilities) == 40);
static_assert(offsetof(TESK2_FW_IMAGE_HEADER, ImageSize) == 44);
static_assert(offsetof(TESK2_FW_IMAGE_HEADER, NextImageHeaderOffset) == 48);
static_assert(offsetof(TESK2_FW_IMAGE_HEADER, Checksum) == 52);
static_assert(offsetof(TESK2_FW_IMAGE_HEADER, Reserved38) == 56);
// Checking both ends of a reserved run pins the fields between them as well: Reserved38 at 56 and
// Reserved60 at 96 are ten U32 steps apart.
static_assert(offsetof(TESK2_FW_IMAGE_HEADER, Reserved60) == 96);
static_assert(offsetof(TESK2_FW_IMAGE_HEADER, FirmwareVersionNameWhat) == 100);
static_assert(offsetof(TESK2_FW_IMAGE_HEADER, FirmwareVersionName) == 104);
static_assert(offsetof(TESK2_FW_IMAGE_HEADER, VendorNameWhat) == 136);
static_assert(offsetof(TESK2_FW_IMAGE_HEADER, VendorName) == 140);
static_assert(offsetof(TESK2_FW_IMAGE_HEADER, PackageNameWhat) == 172);
static_assert(offsetof(TESK2_FW_IMAGE_HEADER, PackageName) == 176);
static_assert(offsetof(TESK2_FW_IMAGE_HEADER, ReservedD0) == 208);
static_assert(offsetof(TESK2_FW_IMAGE_HEADER, ReservedFC) == 252);

// ---------------------------------------------------------------------------------------------
// Extended image header; the extended image's body follows it directly.

#define TESK2_EXT_IMAGE_HEADER_SIZE (64)

// The named values leave gaps, such as 0x02 and 0x09 to 0x7F, so code that switches on ImageType
// needs a default path.
#define TESK2_EXT_IMAGE_TYPE_UNSPECIFIED (0x00)
#define TESK2_EXT_IMAGE_TYPE_FW (0x01)
#define TESK2_EXT_IMAGE_TYPE_NVDATA (0x03)
#define TESK2_EXT_IMAGE_TYPE_BOOTLOADER (0x04)
#define TESK2_EXT_IMAGE_TYPE_INITIALIZATION (0x05)
#define TESK2_EXT_IMAGE_TYPE_FLASH_LAYOUT (0x06)
#define TESK2_EXT_IMAGE_TYPE_SUPPORTED_DEVICES (0x07)
#define TESK2_EXT_IMAGE_TYPE_PELLAR (0x08)
// The product-specific range includes both ends. ImageType is a U8 and cannot exceed 0xFF, so
// testing for >= 0x80 is enough.
#define TESK2_EXT_IMAGE_TYPE_MIN_PRODUCT_SPECIFIC (0x80)
#define TESK2_EXT_IMAGE_TYPE_MAX_PRODUCT_SPECIFIC (0xFF)

// The body begins TESK2_EXT_IMAGE_HEADER_SIZE bytes after the header: a header at 0x20000 has its
// body at 0x20040. Checking the range of the header does not cover the body, which needs a check
// of its own.
typedef struct _TESK2_EXT_IMAGE_HEADER {
  U8 ImageType;
  U8 Reserved1;
  U16 Reserved2;
  U32 Checksum;
  U32 ImageSize;
  U32 NextImageHeaderOffset;
  U32 PackageVersion;
  U32 Reserved3;
  U32 Reserved4;
  U32 Reserved5;
  // These are the last 32 bytes of the header. A string that fills them has no terminator, and
  // reading further would enter the body.
  U8 IdentifyString[32];
} TESK2_EXT_IMAGE_HEADER;
static_assert(sizeof(TESK2_EXT_IMAGE_HEADER) == TESK2_EXT_IMAGE_HEADER_SIZE);
static_assert(offsetof(TESK2_EXT_IMAGE_HEADER, ImageType) == 0);
static_assert(offsetof(TESK2_EXT_IMAGE_HEADER, Reserved1) == 1);
static_assert(offsetof(TESK2_EXT_IMAGE_HEADER, Reserved2) == 2);
static_assert(offsetof(TESK2_EXT_IMAGE_HEADER, Checksum) == 4);
static_assert(offsetof(TESK2_EXT_IMAGE_HEADER, ImageSize) == 8);
static_assert(offsetof(TESK2_EXT_IMAGE_HEADER, NextImageHeaderOffset) == 12);
static_assert(offsetof(TESK2_EXT_IMAGE_HEADER, PackageVersion) == 16);
static_assert(offsetof(TESK2_EXT_IMAGE_HEADER, Reserved3) == 20);
static_assert(offsetof(TESK2_EXT_IMAGE_HEADER, IdentifyString) == 32);

// ---------------------------------------------------------------------------------------------
// Supported-devices table: body of the type 0x07 extended image.

typedef struct _TESK2_SUPPORTED_DEVICE {
  // DeviceID precedes VendorID here, the reverse of CFGI_PROD_ID and TESK2_PCI_DATA_STRUCT, so a
  // combined 32-bit load of both IDs cannot be compared across these structures.
  U16 DeviceID;
  U16 VendorID;
  U16 DeviceIDMask;
  U16 Reserved1;
  U8 LowPCIRev;
  U8 HighPCIRev;
  U16 Reserved2;
  U32 Reserved3;
} TESK2_SUPPORTED_DEVICE;
// This size is the stride of the table: row i starts at body + 8 + 16 x i, so row 2 starts at byte
// 40. Any change to it would shift every row after the first.
static_assert(sizeof(TESK2_SUPPORTED_DEVICE) == 16);
static_assert(offsetof(TESK2_SUPPORTED_DEVICE, DeviceID) == 0);
static_assert(offsetof(TESK2_SUPPORTED_DEVICE, VendorID) == 2);
static_assert(offsetof(TESK2_SUPPORTED_DEVICE, DeviceIDMask) == 4);
static_assert(offsetof(TESK2_SUPPORTED_DEVICE, Reserved1) == 6);
static_assert(offsetof(TESK2_SUPPORTED_DEVICE, LowPCIRev) == 8);
static_assert(offsetof(TESK2_SUPPORTED_DEVICE, HighPCIRev) == 9);
static_assert(offsetof(TESK2_SUPPORTED_DEVICE, Reserved2) == 10);
static_assert(offsetof(TESK2_SUPPORTED_DEVICE, Reserved3) == 12);

// The array is declared with one row but stands for a variable number, so sizeof is 24 and
// describes only a one-row table. Work out the extent from the row count instead: three devices
// take 8 + 3 x 16 = 56 bytes.
typedef struct _TESK2_SUPPORTED_DEVICES_DATA {
  U8 ImageRevision;
  U8 Reserved1;
  // Being a U8, this limits the table to 255 rows, or 8 + 255 x 16 = 4088 bytes. The count is file
  // data, so the rows it announces must be checked against the buffer before they are read. Zero
  // means that no rows follow.
  U8 NumberOfDevices;
  U8 Reserved2;
  U32 Reserved3;
  TESK2_SUPPORTED_DEVICE SupportedDevice[1];  // NumberOfDevices rows
} TESK2_SUPPORTED_DEVICES_DATA;
// The 8 bytes ahead of the first row, which must be in range before NumberOfDevices can be read.
// Using sizeof for that check would ask for 24 bytes and turn down a table with no rows.
#define TESK2_SUPPORTED_DEVICES_DATA_FIXED_SIZE \
  (offsetof(TESK2_SUPPORTED_DEVICES_DATA, SupportedDevice))
static_assert(offsetof(TESK2_SUPPORTED_DEVICES_DATA, ImageRevision) == 0);
static_assert(offsetof(TESK2_SUPPORTED_DEVICES_DATA, NumberOfDevices) == 2);
static_assert(offsetof(TESK2_SUPPORTED_DEVICES_DATA, Reserved3) == 4);
static_assert(offsetof(TESK2_SUPPORTED_DEVICES_DATA, SupportedDevice) == 8);

// ---------------------------------------------------------------------------------------------
// NVDATA: directory header at the start of the type 0x03 body, product-ID record at
// directory + 4 x ProductIdOffset.

#define CFGI_DIR_HEADER_SIGNATURE (0x4E69636B)
#define CFGI_PROD_ID_SIGNATURE (0x4672617A)
// Each wildcard is all ones in the width of its own field: 16 bits for the vendor ID, 8 bits for
// the revision. They are not interchangeable, since 0x00FF in a 16-bit field is an ordinary value.
#define CFGI_PROD_ID_PCIVENDORID_WILD (0xFFFF)
#define CFGI_PROD_ID_PCIREVID_WILD (0xFF)

typedef struct _CFGI_DIR_HEADER {
  U32 Signature;
  U8 State;
  U8 Reserved1;
  U16 TotalBytes;
  U32 NvdataVersion;
  U8 CdhSize;
  U8 CdeSize;
  U8 PphSize;
  U8 ProdIdSize;
  U32 NbrDirEntries;
  U32 NbrPersistDirEntries;
  U32 Reserved3;
  // Counted in 32-bit words from the start of the directory: 9 means byte 36, directly after this
  // header. Multiply in 32 bits, because the largest value gives 262140 and a 16-bit product would
  // wrap, 0x4000 x 4 becoming 0.
  U16 ProductIdOffset;
  U16 DirEntryOffset;
  U32 VendorNvdataVersion;
} CFGI_DIR_HEADER;
static_assert(sizeof(CFGI_DIR_HEADER) == 36);
static_assert(offsetof(CFGI_DIR_HEADER, Signature) == 0);
static_assert(offsetof(CFGI_DIR_HEADER, State) == 4);
static_assert(offsetof(CFGI_DIR_HEADER, Reserved1) == 5);
static_assert(offsetof(CFGI_DIR_HEADER, TotalBytes) == 6);
static_assert(offsetof(CFGI_DIR_HEADER, NvdataVersion) == 8);
static_assert(offsetof(CFGI_DIR_HEADER, CdhSize) == 12);
static_assert(offsetof(CFGI_DIR_HEADER, CdeSize) == 13);
static_assert(offsetof(CFGI_DIR_HEADER, PphSize) == 14);
static_assert(offsetof(CFGI_DIR_HEADER, ProdIdSize) == 15);
static_assert(offsetof(CFGI_DIR_HEADER, NbrDirEntries) == 16);
static_assert(offsetof(CFGI_DIR_HEADER, NbrPersistDirEntries) == 20);
static_assert(offsetof(CFGI_DIR_HEADER, Reserved3) == 24);
static_assert(offsetof(CFGI_DIR_HEADER, ProductIdOffset) == 28);
static_assert(offsetof(CFGI_DIR_HEADER, DirEntryOffset) == 30);
static_assert(offsetof(CFGI_DIR_HEADER, VendorNvdataVersion) == 32);

typedef struct _CFGI_PROD_ID {
  U32 Signature;
  // VendorId, ProductId and ProductRevision are adjacent fixed-width byte arrays. If VendorId uses
  // all 8 bytes, nothing separates it from ProductId, so compare or copy each one by its own
  // length. They are distinct from the numeric PCI IDs further down.
  U8 VendorId[8];
  U8 ProductId[16];
  U8 ProductRevision[4];
  U32 Reserved1;
  U32 Reserved2;
  U16 PCIVendorID;
  U16 PCIDeviceID;
  U16 PCISubsystemVendorID;
  U16 PCISubsystemID;
  // SubOEMID sits between the two revision fields at bytes 48 and 50, so load each as a single
  // byte; a 16-bit load at 48 would mix PCIRevisionID with SubOEMID.
  U8 PCIRevisionID;
  U8 SubOEMID;
  U8 MaxPCIRevisionID;
  U8 Reserved5;
  U32 Reserved6;
  U32 Reserved7;
  U32 Reserved8;
} CFGI_PROD_ID;
static_assert(sizeof(CFGI_PROD_ID) == 64);
static_assert(offsetof(CFGI_PROD_ID, Signature) == 0);
static_assert(offsetof(CFGI_PROD_ID, VendorId) == 4);
static_assert(offsetof(CFGI_PROD_ID, ProductId) == 12);
static_assert(offsetof(CFGI_PROD_ID, ProductRevision) == 28);
static_assert(offsetof(CFGI_PROD_ID, Reserved1) == 32);
static_assert(offsetof(CFGI_PROD_ID, PCIVendorID) == 40);
static_assert(offsetof(CFGI_PROD_ID, PCIDeviceID) == 42);
static_assert(offsetof(CFGI_PROD_ID, PCISubsystemVendorID) == 44);
static_assert(offsetof(CFGI_PROD_ID, PCISubsystemID) == 46);
static_assert(offsetof(CFGI_PROD_ID, PCIRevisionID) == 48);
static_assert(offsetof(CFGI_PROD_ID, SubOEMID) == 49);
static_assert(offsetof(CFGI_PROD_ID, MaxPCIRevisionID) == 50);
static_assert(offsetof(CFGI_PROD_ID, Reserved5) == 51);
static_assert(offsetof(CFGI_PROD_ID, Reserved6) == 52);

// ---------------------------------------------------------------------------------------------
// Boot images: a chain of PCI expansion-ROM images on 512-byte boundaries.

#define TESK2_PCI_ROM_HDR_SIGNATURE (0xAA55)
#define TESK2_PCI_STRUCT_SIGNATURE (0x52494350)
// Multiply in 32 bits when turning units into bytes: 0x80 units are already 65536 bytes, and the
// 16-bit maximum of 0xFFFF gives 33553920.
#define TESK2_PCI_ROM_IMAGE_UNIT (512)

#define TESK2_PCI_STRUCT_CD_TYPE_X86 (0x00)
#define TESK2_PCI_STRUCT_CD_TYPE_OPEN_FW (0x01)
#define TESK2_PCI_STRUCT_CD_TYPE_HP_PA_RISC (0x02)
#define TESK2_PCI_STRUCT_CD_TYPE_EFI (0x03)
// A flag in bit 7 of Indicator that marks the end of the chain. Test it with & rather than ==, so
// that other bits in the byte do not hide it.
#define TESK2_PCI_STRUCT_IND_LAST_IMAGE (0x80)

// PciStructOffset counts from the first byte of its own image, not of the whole boot image. For an
// image at 0x10000 holding 0x1C there, the PCI data structure is at 0x1001C. The value is file
// data and needs a range check for the structure it leads to.
typedef struct _TESK2_PCI_ROM_HEADER {
  U16 Signature;
  U8 Reserved[22];
  U16 PciStructOffset;
} TESK2_PCI_ROM_HEADER;
static_assert(sizeof(TESK2_PCI_ROM_HEADER) == 26);
static_assert(offsetof(TESK2_PCI_ROM_HEADER, Signature) == 0);
static_assert(offsetof(TESK2_PCI_ROM_HEADER, Reserved) == 2);
static_assert(offsetof(TESK2_PCI_ROM_HEADER, PciStructOffset) == 24);

typedef struct _TESK2_PCI_DATA_STRUCT {
  U32 Signature;
  U16 VendorId;
  U16 DeviceId;
  U16 Reserved0;
  U16 Length;
  // Selects where the x86 version bytes lie, through the two PCI_STRUCT_X86_VERSION_OFFSET values
  // below.
  U8 Revision;
  // Three separate bytes rather than a wider integer: the field starts at odd offset 13, and
  // together with Revision it fills one 32-bit word, which brings ImageLength to 16 without
  // padding.
  U8 ClassCode[3];
  // Counted in units of TESK2_PCI_ROM_IMAGE_UNIT, so 3 means 1536 bytes. The next image in the
  // chain starts that far from the start of this one. With zero the step is zero, and a walk that
  // only adds it would not advance.
  U16 ImageLength;
  U16 CodeRevision;
  U8 CodeType;
  U8 Indicator;
  U16 Reserved1;
} TESK2_PCI_DATA_STRUCT;
static_assert(sizeof(TESK2_PCI_DATA_STRUCT) == 24);
static_assert(offsetof(TESK2_PCI_DATA_STRUCT, Signature) == 0);
static_assert(offsetof(TESK2_PCI_DATA_STRUCT, VendorId) == 4);
static_assert(offsetof(TESK2_PCI_DATA_STRUCT, DeviceId) == 6);
static_assert(offsetof(TESK2_PCI_DATA_STRUCT, Reserved0) == 8);
static_assert(offsetof(TESK2_PCI_DATA_STRUCT, Length) == 10);
static_assert(offsetof(TESK2_PCI_DATA_STRUCT, Revision) == 12);
static_assert(offsetof(TESK2_PCI_DATA_STRUCT, ClassCode) == 13);
static_assert(offsetof(TESK2_PCI_DATA_STRUCT, ImageLength) == 16);
static_assert(offsetof(TESK2_PCI_DATA_STRUCT, CodeRevision) == 18);
static_assert(offsetof(TESK2_PCI_DATA_STRUCT, CodeType) == 20);
static_assert(offsetof(TESK2_PCI_DATA_STRUCT, Indicator) == 21);
static_assert(offsetof(TESK2_PCI_DATA_STRUCT, Reserved1) == 22);

// x86 version bytes: right after the PCI data structure proper, whose extent depends on its
// revision (24 bytes up to revision 2, 28 bytes from revision 3).
#define PCI_STRUCT_X86_VERSION_OFFSET_REV2 (24)
#define PCI_STRUCT_X86_VERSION_OFFSET_REV3 (28)

// Application image header: starts every application image after the last core image.
typedef struct _TESK2_APP_IMAGE_HEADER {
  TESK2_PCI_ROM_HEADER PciRomHeader;
  // Two bytes that fill the gap between the 26-byte ROM header and the PCI data structure, which
  // needs four-byte alignment and so starts at 28.
  U16 X86PnpHeaderOffset;
  TESK2_PCI_DATA_STRUCT PciRomDataStructure;
  U8 ImageType;
  U8 Reserved;
  U8 HeaderLength;
  U8 HeaderRevision;
  U32 FileCode;
  U8 Reserved1[20];
  U32 Checksum;
  // These IDs at 84 and 86 are separate from VendorId and DeviceId in the embedded PCI data
  // structure, which lie at 32 and 34 of this header.
  U16 VendorId;
  U16 ProductId;
  U32 AppVersion;
  U32 Reserved2;
  U32 ImageSize;
  U8 Reserved3[3];
  // Comes after three reserved bytes, so load it as the single byte at 103; in a 32-bit load at
  // 100 it would be the top byte.
  U8 CompressionAlgorithm;
  U32 UncompressedImageSize;
  U32 UncompressedImageChecksum;
  U32 Reserved4;
  U32 VersionNameWhat;
  U8 VersionName[32];
  U32 VendorNameWhat;
  U8 VendorName[32];
  U32 Reserved5;
} TESK2_APP_IMAGE_HEADER;
// The size and offsets include the two embedded structures, so changing either one breaks the
// asserts here too. Offsets add up: CodeType of the embedded PCI data structure is at 28 + 20 =
// 48.
static_assert(sizeof(TESK2_APP_IMAGE_HEADER) == 192);
static_assert(offsetof(TESK2_APP_IMAGE_HEADER, PciRomHeader) == 0);
static_assert(offsetof(TESK2_APP_IMAGE_HEADER, X86PnpHeaderOffset) == 26);
static_assert(offsetof(TESK2_APP_IMAGE_HEADER, PciRomDataStructure) == 28);
static_assert(offsetof(TESK2_APP_IMAGE_HEADER, ImageType) == 52);
static_assert(offsetof(TESK2_APP_IMAGE_HEADER, Reserved) == 53);
static_assert(offsetof(TESK2_APP_IMAGE_HEADER, HeaderLength) == 54);
static_assert(offsetof(TESK2_APP_IMAGE_HEADER, HeaderRevision) == 55);
static_assert(offsetof(TESK2_APP_IMAGE_HEADER, FileCode) == 56);
static_assert(offsetof(TESK2_APP_IMAGE_HEADER, Reserved1) == 60);
static_assert(offsetof(TESK2_APP_IMAGE_HEADER, Checksum) == 80);
static_assert(offsetof(TESK2_APP_IMAGE_HEADER, VendorId) == 84);
static_assert(offsetof(TESK2_APP_IMAGE_HEADER, ProductId) == 86);
static_assert(offsetof(TESK2_APP_IMAGE_HEADER, AppVersion) == 88);
static_assert(offsetof(TESK2_APP_IMAGE_HEADER, Reserved2) == 92);
static_assert(offsetof(TESK2_APP_IMAGE_HEADER, ImageSize) == 96);
static_assert(offsetof(TESK2_APP_IMAGE_HEADER, Reserved3) == 100);
static_assert(offsetof(TESK2_APP_IMAGE_HEADER, CompressionAlgorithm) == 103);
static_assert(offsetof(TESK2_APP_IMAGE_HEADER, UncompressedImageSize) == 104);
static_assert(offsetof(TESK2_APP_IMAGE_HEADER, UncompressedImageChecksum) == 108);
static_assert(offsetof(TESK2_APP_IMAGE_HEADER, Reserved4) == 112);
static_assert(offsetof(TESK2_APP_IMAGE_HEADER, VersionNameWhat) == 116);
static_assert(offsetof(TESK2_APP_IMAGE_HEADER, VersionName) == 120);
static_assert(offsetof(TESK2_APP_IMAGE_HEADER, VendorNameWhat) == 152);
static_assert(offsetof(TESK2_APP_IMAGE_HEADER, VendorName) == 156);
static_assert(offsetof(TESK2_APP_IMAGE_HEADER, Reserved5) == 188);

// FileCode: ApplicationType (bits 0-15), FileFormat (16-23), CodeType (24-31).
#define TESK2_APP_FC_APP_TYPE_MASK (0x0000FFFF)
// After this shift the code type is still above the format, so mask with 0xFF. FileCode 0x10050110
// shifted by 16 is 0x1005, and the mask leaves format 0x05. The shift by 24 on a U32 leaves just
// the code-type byte, here 0x10.
#define TESK2_APP_FC_FILE_FORMAT_SHIFT (16)
#define TESK2_APP_FC_CODE_TYPE_SHIFT (24)

// Compare all 16 bits of the application type, as the CU values differ only in their last hex
// digit.
#define TESK2_APP_FC_APP_TYPE_BIOS_STRINGS (0x0102)
#define TESK2_APP_FC_APP_TYPE_CU (0x0110)
#define TESK2_APP_FC_APP_TYPE_CU_STRINGS (0x0112)
#define TESK2_APP_FC_APP_TYPE_CU_OPTIONS (0x0113)

// Application image class: top nibble of the FileCode code-type byte.
#define IMAGE_CLASS_MASK (0xF0)
#define X86_IMAGE_CLASS (0x10)
#define FCODE_IMAGE_CLASS (0x20)
#define EFI_IMAGE_CLASS (0x30)

// Core image request codes beyond the PCI code types.
#define X86_CODE_TYPE_ALT (0xAA)
#define FIRST_BIOS_IMAGE (0xFF)

// Boot image version when no image of the requested kind was found.
#define BIOS_VERSION_NONE (0xFFFFFFFF)
