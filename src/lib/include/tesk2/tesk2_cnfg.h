// Configuration page service: the configuration request and reply messages, the page headers
// and the layouts of every page the utility reads or writes.
//
// All multi-byte fields are little-endian. Page lengths inside headers count 32-bit words.
// The records document the wire layout (every offset is checked below); bytes are moved with
// explicit little-endian access, never by casting a byte buffer to one of these records.
// Records of variable length declare their trailing arrays with one element; a buffer for such
// a page is sized from the page's header and later entries are reached by index in that buffer.
#pragma once

#include <cstddef>

#include "basetypes.h"
#include "tesk2_le.h"
#include "tesk2_type.h"

// ---------------------------------------------------------------------------------------------
// Function code, actions, page types and attributes

#define TESK2_CONFIG_ACTION_PAGE_HEADER (0x00)
// Action 0x00 asks for the page header alone. The page's size is only known from that header, so
// the header exchange has to come before the actions from here on that need a sized buffer.
#define TESK2_CONFIG_ACTION_PAGE_READ_CURRENT (0x01)
#define TESK2_CONFIG_ACTION_PAGE_WRITE_CURRENT (0x02)
#define TESK2_CONFIG_ACTION_PAGE_DEFAULT (0x03)
#define TESK2_CONFIG_ACTION_PAGE_WRITE_NVRAM (0x04)
#define TESK2_CONFIG_ACTION_PAGE_READ_DEFAULT (0x05)
#define TESK2_CONFIG_ACTION_PAGE_READ_NVRAM (0x06)

// Page types fill the low four bits of the PageType byte and share it with the attributes below. A
// byte of 0x29 splits into type 0x09 (manufacturing) under the 0x0F mask and attribute 0x20
// (persistent) under the 0xF0 mask, so comparing the unmasked byte with one of these values fails
// when an attribute is set.
#define TESK2_CONFIG_PAGETYPE_IO_UNIT (0x00)
#define TESK2_CONFIG_PAGETYPE_IOC (0x01)
#define TESK2_CONFIG_PAGETYPE_BIOS (0x02)
#define TESK2_CONFIG_PAGETYPE_RAID_VOLUME (0x08)
#define TESK2_CONFIG_PAGETYPE_MANUFACTURING (0x09)
#define TESK2_CONFIG_PAGETYPE_RAID_PHYSDISK (0x0A)
// This value marks a page whose real type is in ExtPageType and whose length is in the 16-bit
// ExtPageLength. It is also the highest value the four-bit type field can hold.
#define TESK2_CONFIG_PAGETYPE_EXTENDED (0x0F)
#define TESK2_CONFIG_PAGETYPE_MASK (0x0F)

#define TESK2_CONFIG_PAGEATTR_CHANGEABLE (0x10)
#define TESK2_CONFIG_PAGEATTR_PERSISTENT (0x20)
#define TESK2_CONFIG_PAGEATTR_MASK (0xF0)

// Extended types start at 0x10 and so cannot fit the four-bit type field. They go whole into the
// ExtPageType byte, without the page type mask, while PageType holds 0x0F.
#define TESK2_CONFIG_EXTPAGETYPE_SAS_IO_UNIT (0x10)
#define TESK2_CONFIG_EXTPAGETYPE_SAS_EXPANDER (0x11)
#define TESK2_CONFIG_EXTPAGETYPE_SAS_DEVICE (0x12)
#define TESK2_CONFIG_EXTPAGETYPE_SAS_PHY (0x13)
#define TESK2_CONFIG_EXTPAGETYPE_LOG (0x14)
#define TESK2_CONFIG_EXTPAGETYPE_ENCLOSURE (0x15)
#define TESK2_CONFIG_EXTPAGETYPE_RAID_CONFIG (0x16)
#define TESK2_CONFIG_EXTPAGETYPE_ETHERNET (0x19)

// Bytes of the configuration request handed to the transport as the message frame; the page
// buffer descriptor that follows in the full message is supplied by the driver.
#define TESK2_CONFIG_REQUEST_MESSAGE_SIZE (28)
// The reply is a 20-byte status part plus the four-byte page header. The assertion after the reply
// record ties this constant to the record, so the two have to change together.
#define TESK2_CONFIG_REPLY_SIZE (24)

// Manufacturing page 0 text fields are fixed-width; a value that fills one has no terminator.
#define BOARD_INFO_STR_LENGTH (16)

// ---------------------------------------------------------------------------------------------
// Page headers

typedef struct _TESK2_CONFIG_PAGE_HEADER {
  U8 PageVersion;
  // The count includes this header, so multiply by four for the buffer size: a 76-byte
  // manufacturing page 0 is 19 words. One byte limits such a page to 255 words, or 1020 bytes.
  U8 PageLength;  // whole page, 32-bit words
  U8 PageNumber;
  // Holds the type in the low four bits and the attributes in the high four. Mask it before
  // comparing.
  U8 PageType;
} TESK2_CONFIG_PAGE_HEADER;
// A size equal to the sum of the fields proves that there is no padding. The offset checks then
// catch two fields being swapped, which the size alone would not show.
static_assert(sizeof(TESK2_CONFIG_PAGE_HEADER) == 4);
static_assert(offsetof(TESK2_CONFIG_PAGE_HEADER, PageVersion) == 0);
static_assert(offsetof(TESK2_CONFIG_PAGE_HEADER, PageLength) == 1);
static_assert(offsetof(TESK2_CONFIG_PAGE_HEADER, PageNumber) == 2);
static_assert(offsetof(TESK2_CONFIG_PAGE_HEADER, PageType) == 3);

// Version, number and type sit at the same offsets as in the four-byte header, so byte 3 can be
// tested before the reader knows which form it has. Byte 1 is reserved here instead of a length.
// Code that takes the short header's PageLength from an extended page reads the wrong field.
typedef struct _TESK2_CONFIG_EXTENDED_PAGE_HEADER {
  U8 PageVersion;
  U8 Reserved1;
  U8 PageNumber;
  U8 PageType;        // 0x0F
  // Also counts its own eight-byte header. A 156-byte Ethernet page is 39 words, and the 16-bit
  // field allows up to 65535 words, or 262140 bytes.
  U16 ExtPageLength;  // whole page, 32-bit words
  U8 ExtPageType;
  U8 Reserved2;
} TESK2_CONFIG_EXTENDED_PAGE_HEADER;
static_assert(sizeof(TESK2_CONFIG_EXTENDED_PAGE_HEADER) == 8);
static_assert(offsetof(TESK2_CONFIG_EXTENDED_PAGE_HEADER, PageVersion) == 0);
static_assert(offsetof(TESK2_CONFIG_EXTENDED_PAGE_HEADER, Reserved1) == 1);
static_assert(offsetof(TESK2_CONFIG_EXTENDED_PAGE_HEADER, PageNumber) == 2);
static_assert(offsetof(TESK2_CONFIG_EXTENDED_PAGE_HEADER, PageType) == 3);
static_assert(offsetof(TESK2_CONFIG_EXTENDED_PAGE_HEADER, ExtPageLength) == 4);
static_assert(offsetof(TESK2_CONFIG_EXTENDED_PAGE_HEADER, ExtPageType) == 6);
static_assert(offsetof(TESK2_CONFIG_EXTENDED_PAGE_HEADER, Reserved2) == 7);

// ---------------------------------------------------------------------------------------------
// Configuration request and reply

typedef struct _TESK2_CONFIG_REQUEST {
  U8 Action;
  U8 SGLFlags;
  U8 ChainOffset;
  U8 Function;        // 0x04
  // The embedded Header below is the four-byte form, which has no room for a 16-bit length or an
  // extended type. For an extended page those two values travel here, outside Header.
  U16 ExtPageLength;  // words; 0 in a header request
  U8 ExtPageType;
  U8 MsgFlags;
  U8 VP_ID;
  U8 VF_ID;
  U16 Reserved1;
  U32 Reserved2;
  U32 Reserved3;
  // Starts at byte 20 in both the request and the reply, so the four header bytes can be carried
  // from one to the other without changing their offset.
  TESK2_CONFIG_PAGE_HEADER Header;
  // Last word of the frame, ending at byte 28. It selects which instance of a page is meant, as
  // with the Ethernet pages, where 0 stands for interface 0.
  U32 PageAddress;
} TESK2_CONFIG_REQUEST;
// The transport is handed exactly this many bytes, so a field added or widened here must fail the
// build instead of shifting what follows the frame.
static_assert(sizeof(TESK2_CONFIG_REQUEST) == TESK2_CONFIG_REQUEST_MESSAGE_SIZE);
static_assert(offsetof(TESK2_CONFIG_REQUEST, Action) == 0);
static_assert(offsetof(TESK2_CONFIG_REQUEST, SGLFlags) == 1);
static_assert(offsetof(TESK2_CONFIG_REQUEST, ChainOffset) == 2);
static_assert(offsetof(TESK2_CONFIG_REQUEST, Function) == 3);
static_assert(offsetof(TESK2_CONFIG_REQUEST, ExtPageLength) == 4);
static_assert(offsetof(TESK2_CONFIG_REQUEST, ExtPageType) == 6);
static_assert(offsetof(TESK2_CONFIG_REQUEST, MsgFlags) == 7);
static_assert(offsetof(TESK2_CONFIG_REQUEST, VP_ID) == 8);
static_assert(offsetof(TESK2_CONFIG_REQUEST, VF_ID) == 9);
static_assert(offsetof(TESK2_CONFIG_REQUEST, Reserved1) == 10);
static_assert(offsetof(TESK2_CONFIG_REQUEST, Reserved2) == 12);
static_assert(offsetof(TESK2_CONFIG_REQUEST, Reserved3) == 16);
static_assert(offsetof(TESK2_CONFIG_REQUEST, Header) == 20);
static_assert(offsetof(TESK2_CONFIG_REQUEST, PageAddress) == 24);

// The first 12 bytes mirror the request, except that byte 2 is MsgLength instead of ChainOffset.
// After that the layouts part: the request has two reserved words where the reply carries its
// status and log information, and they meet again at Header.
typedef struct _TESK2_CONFIG_REPLY {
  U8 Action;
  U8 SGLFlags;
  U8 MsgLength;
  U8 Function;
  // For an extended page this is the length to size the buffer from. For the other page types the
  // length is Header.PageLength at byte 21.
  U16 ExtPageLength;
  U8 ExtPageType;
  U8 MsgFlags;
  U8 VP_ID;
  U8 VF_ID;
  U16 Reserved1;
  U16 Reserved2;
  // Clear bit 15 before comparing the status: 0x8001 is status 0x0001 with valid log information,
  // and would not match 0x0001 unmasked.
  U16 IOCStatus;  // bit 15: IOCLogInfo valid
  U32 IOCLogInfo;
  // Source of the page length for a page that is not extended. For an extended page the byte at
  // the PageLength position is reserved, so use ExtPageLength above.
  TESK2_CONFIG_PAGE_HEADER Header;
} TESK2_CONFIG_REPLY;
static_assert(sizeof(TESK2_CONFIG_REPLY) == TESK2_CONFIG_REPLY_SIZE);
static_assert(offsetof(TESK2_CONFIG_REPLY, Action) == 0);
static_assert(offsetof(TESK2_CONFIG_REPLY, SGLFlags) == 1);
static_assert(offsetof(TESK2_CONFIG_REPLY, MsgLength) == 2);
static_assert(offsetof(TESK2_CONFIG_REPLY, Function) == 3);
static_assert(offsetof(TESK2_CONFIG_REPLY, ExtPageLength) == 4);
static_assert(offsetof(TESK2_CONFIG_REPLY, ExtPageType) == 6);
static_assert(offsetof(TESK2_CONFIG_REPLY, MsgFlags) == 7);
static_assert(offsetof(TESK2_CONFIG_REPLY, VP_ID) == 8);
static_assert(offsetof(TESK2_CONFIG_REPLY, VF_ID) == 9);
static_assert(offsetof(TESK2_CONFIG_REPLY, Reserved1) == 10);
static_assert(offsetof(TESK2_CONFIG_REPLY, Reserved2) == 12);
static_assert(offsetof(TESK2_CONFIG_REPLY, IOCStatus) == 14);
static_assert(offsetof(TESK2_CONFIG_REPLY, IOCLogInfo) == 16);
static_assert(offsetof(TESK2_CONFIG_REPLY, Header) == 20);

// ---------------------------------------------------------------------------------------------
// Manufacturing pages (type 0x09)

typedef struct _TESK2_CONFIG_PAGE_MAN_0 {
  TESK2_CONFIG_PAGE_HEADER Header;
  // The text fields of this page need a copy bounded by the field width. A string function that
  // looks for a terminator would run on into the next field when the value is full.
  U8 ChipName[16];
  U8 ChipRevision[8];
  // The three board fields share one width constant. Changing it moves the later offsets and the
  // page size of 76 (4 + 16 + 8 + 3 * 16), which the assertions below would reject.
  U8 BoardName[BOARD_INFO_STR_LENGTH];
  U8 BoardAssembly[BOARD_INFO_STR_LENGTH];
  U8 BoardTracerNumber[BOARD_INFO_STR_LENGTH];
} TESK2_CONFIG_PAGE_MAN_0;
static_assert(sizeof(TESK2_CONFIG_PAGE_MAN_0) == 76);
static_assert(offsetof(TESK2_CONFIG_PAGE_MAN_0, Header) == 0);
static_assert(offsetof(TESK2_CONFIG_PAGE_MAN_0, ChipName) == 4);
static_assert(offsetof(TESK2_CONFIG_PAGE_MAN_0, ChipRevision) == 20);
static_assert(offsetof(TESK2_CONFIG_PAGE_MAN_0, BoardName) == 28);
static_assert(offsetof(TESK2_CONFIG_PAGE_MAN_0, BoardAssembly) == 44);
static_assert(offsetof(TESK2_CONFIG_PAGE_MAN_0, BoardTracerNumber) == 60);

#define TESK2_MANUFACTURING1_VPD_SIZE (256)
// A fixed-size page: the four-byte header and 256 data bytes make 260, which a page header
// expresses as 65 words.
typedef struct _TESK2_CONFIG_PAGE_MAN_1 {
  TESK2_CONFIG_PAGE_HEADER Header;
  U8 VPD[TESK2_MANUFACTURING1_VPD_SIZE];
} TESK2_CONFIG_PAGE_MAN_1;
static_assert(sizeof(TESK2_CONFIG_PAGE_MAN_1) == 260);
static_assert(offsetof(TESK2_CONFIG_PAGE_MAN_1, Header) == 0);
static_assert(offsetof(TESK2_CONFIG_PAGE_MAN_1, VPD) == 4);

typedef struct _TESK2_CHIP_REVISION_ID {
  U16 DeviceID;
  U8 PCIRevisionID;
  U8 Reserved;
} TESK2_CHIP_REVISION_ID;
static_assert(sizeof(TESK2_CHIP_REVISION_ID) == 4);
static_assert(offsetof(TESK2_CHIP_REVISION_ID, DeviceID) == 0);
static_assert(offsetof(TESK2_CHIP_REVISION_ID, PCIRevisionID) == 2);
static_assert(offsetof(TESK2_CHIP_REVISION_ID, Reserved) == 3);

typedef struct _TESK2_CONFIG_PAGE_MAN_2 {
  TESK2_CONFIG_PAGE_HEADER Header;
  TESK2_CHIP_REVISION_ID ChipId;
  // No count field goes with this array, so the number of entries comes from the page length.
  // Header and ChipId take one word each, leaving PageLength - 2 entries: a length of 10 words
  // means 8. Check that the length is at least 2 before subtracting, or an unsigned result wraps.
  U32 HwSettings[1];  // up to the end of the page
} TESK2_CONFIG_PAGE_MAN_2;
static_assert(sizeof(TESK2_CONFIG_PAGE_MAN_2) == 12);
static_assert(offsetof(TESK2_CONFIG_PAGE_MAN_2, Header) == 0);
static_assert(offsetof(TESK2_CONFIG_PAGE_MAN_2, ChipId) == 4);
static_assert(offsetof(TESK2_CONFIG_PAGE_MAN_2, HwSettings) == 8);

typedef struct _TESK2_MANUFACTURING5_ENTRY {
  // With the helpers above this is read as two 32-bit halves, the low one at the entry's offset 0
  // and the high one at offset 4.
  U64 WWID;  // the PHY's SAS address
  U64 DeviceName;
} TESK2_MANUFACTURING5_ENTRY;
static_assert(sizeof(TESK2_MANUFACTURING5_ENTRY) == 16);
static_assert(offsetof(TESK2_MANUFACTURING5_ENTRY, WWID) == 0);
static_assert(offsetof(TESK2_MANUFACTURING5_ENTRY, DeviceName) == 8);

typedef struct _TESK2_CONFIG_PAGE_MAN_5 {
  TESK2_CONFIG_PAGE_HEADER Header;
  // Determines how many bytes the page must have: 16 + 16 * NumPhys, so 8 PHYs need 144 bytes, or
  // 36 words. Compare that with the length in the header before indexing, since the one-byte
  // length leaves room for no more than 62 entries while this field can hold 255.
  U8 NumPhys;
  U8 Reserved1;
  U16 Reserved2;
  U32 Reserved3;
  U32 Reserved4;
  // Entry i begins at byte 16 + 16 * i. For i = 3 the WWID is at byte 64 and the DeviceName at
  // byte 72.
  TESK2_MANUFACTURING5_ENTRY Phy[1];  // NumPhys entries
} TESK2_CONFIG_PAGE_MAN_5;
// This size already includes one entry, so it must not be used as the fixed part when computing a
// page size. Adding NumPhys entries to it would count one too many, which is why the fixed size
// has its own constant below.
static_assert(sizeof(TESK2_CONFIG_PAGE_MAN_5) == 32);
static_assert(offsetof(TESK2_CONFIG_PAGE_MAN_5, Header) == 0);
static_assert(offsetof(TESK2_CONFIG_PAGE_MAN_5, NumPhys) == 4);
static_assert(offsetof(TESK2_CONFIG_PAGE_MAN_5, Reserved1) == 5);
static_assert(offsetof(TESK2_CONFIG_PAGE_MAN_5, Reserved2) == 6);
static_assert(offsetof(TESK2_CONFIG_PAGE_MAN_5, Reserved3) == 8);
static_assert(offsetof(TESK2_CONFIG_PAGE_MAN_5, Reserved4) == 12);
static_assert(offsetof(TESK2_CONFIG_PAGE_MAN_5, Phy) == 16);
#define TESK2_MAN5_FIXED_SIZE (16)
#define TESK2_MAN5_ENTRY_SIZE (16)

// ---------------------------------------------------------------------------------------------
// BIOS page 3 (type 0x02, number 3)

typedef struct _TESK2_ADAPTER_INFO {
  U8 PciBusNumber;
  U8 PciDeviceAndFunctionNumber;
  U16 AdapterFlags;
} TESK2_ADAPTER_INFO;
static_assert(sizeof(TESK2_ADAPTER_INFO) == 4);
static_assert(offsetof(TESK2_ADAPTER_INFO, PciBusNumber) == 0);
static_assert(offsetof(TESK2_ADAPTER_INFO, PciDeviceAndFunctionNumber) == 1);
static_assert(offsetof(TESK2_ADAPTER_INFO, AdapterFlags) == 2);

// The adapter table has a fixed number of slots and no count field in the page. Four slots of four
// bytes fill bytes 12 to 27, and another slot would push Reserved1 away from offset 28.
#define TESK2_BIOSPAGE3_NUM_ADAPTER (4)
typedef struct _TESK2_CONFIG_PAGE_BIOS_3 {
  TESK2_CONFIG_PAGE_HEADER Header;
  U32 GlobalFlags;
  U32 BiosVersion;
  TESK2_ADAPTER_INFO AdapterOrder[TESK2_BIOSPAGE3_NUM_ADAPTER];
  U32 Reserved1;
} TESK2_CONFIG_PAGE_BIOS_3;
static_assert(sizeof(TESK2_CONFIG_PAGE_BIOS_3) == 32);
static_assert(offsetof(TESK2_CONFIG_PAGE_BIOS_3, Header) == 0);
static_assert(offsetof(TESK2_CONFIG_PAGE_BIOS_3, GlobalFlags) == 4);
static_assert(offsetof(TESK2_CONFIG_PAGE_BIOS_3, BiosVersion) == 8);
static_assert(offsetof(TESK2_CONFIG_PAGE_BIOS_3, AdapterOrder) == 12);
static_assert(offsetof(TESK2_CONFIG_PAGE_BIOS_3, Reserved1) == 28);

// ---------------------------------------------------------------------------------------------
// IO unit page 0 (type 0x00, number 0)

typedef struct _TESK2_CONFIG_PAGE_IO_UNIT_0 {
  TESK2_CONFIG_PAGE_HEADER Header;
  // Lies at offset 4, which is not a multiple of eight. The assertions hold only while U64 needs
  // no more than four-byte alignment in this record: with eight-byte alignment the field would
  // move to 8 and the page would grow to 24 bytes.
  U64 UniqueValue;
  // Version words (TESK2_VERSION_UNION): Dev in bits 0-7, Unit 8-15, Minor 16-23, Major 24-31.
  U32 NvdataVersionDefault;
  // Once read with GetLe32, 0x0E010203 is Major 14, Minor 1, Unit 2, Dev 3. Because the word is
  // little-endian, the Dev byte comes first in the buffer.
  U32 NvdataVersionPersistent;
} TESK2_CONFIG_PAGE_IO_UNIT_0;
static_assert(sizeof(TESK2_CONFIG_PAGE_IO_UNIT_0) == 20);
static_assert(offsetof(TESK2_CONFIG_PAGE_IO_UNIT_0, Header) == 0);
static_assert(offsetof(TESK2_CONFIG_PAGE_IO_UNIT_0, UniqueValue) == 4);
static_assert(offsetof(TESK2_CONFIG_PAGE_IO_UNIT_0, NvdataVersionDefault) == 12);
static_assert(offsetof(TESK2_CONFIG_PAGE_IO_UNIT_0, NvdataVersionPersistent) == 16);

// ---------------------------------------------------------------------------------------------
// SAS IO unit pages (type 0x0F, extended type 0x10)

typedef struct _TESK2_SAS_IO_UNIT0_PHY_DATA {
  U8 Port;
  U8 PortFlags;
  U8 PhyFlags;
  // Split the byte before use: 0x9A is physical rate 0xA and logical rate 0x9.
  U8 NegotiatedLinkRate;  // low four bits physical rate, high four bits logical rate
  U32 ControllerPhyDeviceInfo;
  U16 AttachedDevHandle;
  U16 ControllerDevHandle;
  U32 DiscoveryStatus;
  U32 Reserved;
} TESK2_SAS_IO_UNIT0_PHY_DATA;
static_assert(sizeof(TESK2_SAS_IO_UNIT0_PHY_DATA) == 20);
static_assert(offsetof(TESK2_SAS_IO_UNIT0_PHY_DATA, Port) == 0);
static_assert(offsetof(TESK2_SAS_IO_UNIT0_PHY_DATA, PortFlags) == 1);
static_assert(offsetof(TESK2_SAS_IO_UNIT0_PHY_DATA, PhyFlags) == 2);
static_assert(offsetof(TESK2_SAS_IO_UNIT0_PHY_DATA, NegotiatedLinkRate) == 3);
static_assert(offsetof(TESK2_SAS_IO_UNIT0_PHY_DATA, ControllerPhyDeviceInfo) == 4);
static_assert(offsetof(TESK2_SAS_IO_UNIT0_PHY_DATA, AttachedDevHandle) == 8);
static_assert(offsetof(TESK2_SAS_IO_UNIT0_PHY_DATA, ControllerDevHandle) == 10);
static_assert(offsetof(TESK2_SAS_IO_UNIT0_PHY_DATA, DiscoveryStatus) == 12);
static_assert(offsetof(TESK2_SAS_IO_UNIT0_PHY_DATA, Reserved) == 16);

typedef struct _TESK2_CONFIG_PAGE_SASIOUNIT_0 {
  TESK2_CONFIG_EXTENDED_PAGE_HEADER Header;
  U32 Reserved1;
  // The page must hold 16 + 20 * NumPhys bytes, so 8 PHYs need 176 bytes, or 44 words. An entry
  // may be read only if its end lies within the length given in the header.
  U8 NumPhys;
  U8 Reserved2;
  U16 Reserved3;
  // Entry i begins at byte 16 + 20 * i. The link rate of PHY 2 is therefore at byte 16 + 40 + 3 =
  // 59.
  TESK2_SAS_IO_UNIT0_PHY_DATA PhyData[1];  // NumPhys entries
} TESK2_CONFIG_PAGE_SASIOUNIT_0;
static_assert(sizeof(TESK2_CONFIG_PAGE_SASIOUNIT_0) == 36);
static_assert(offsetof(TESK2_CONFIG_PAGE_SASIOUNIT_0, Header) == 0);
static_assert(offsetof(TESK2_CONFIG_PAGE_SASIOUNIT_0, Reserved1) == 8);
static_assert(offsetof(TESK2_CONFIG_PAGE_SASIOUNIT_0, NumPhys) == 12);
static_assert(offsetof(TESK2_CONFIG_PAGE_SASIOUNIT_0, Reserved2) == 13);
static_assert(offsetof(TESK2_CONFIG_PAGE_SASIOUNIT_0, Reserved3) == 14);
static_assert(offsetof(TESK2_CONFIG_PAGE_SASIOUNIT_0, PhyData) == 16);
// The part before the first entry, kept apart from sizeof, which is 36 because the record contains
// one entry.
#define TESK2_SASIOUNIT0_FIXED_SIZE (16)
#define TESK2_SASIOUNIT0_PHY_SIZE (20)

// The first eight bytes line up with the page 0 entry, but this entry is 12 bytes long instead of
// 20. Each page needs its own stride, because using the other one lands in the middle of an entry
// from PHY 1 onwards.
typedef struct _TESK2_SAS_IO_UNIT1_PHY_DATA {
  U8 Port;  // the port the PHY belongs to
  U8 PortFlags;
  U8 PhyFlags;
  U8 MaxMinLinkRate;
  U32 ControllerPhyDeviceInfo;
  U16 MaxTargetPortConnectTime;
  U16 Reserved1;
} TESK2_SAS_IO_UNIT1_PHY_DATA;
static_assert(sizeof(TESK2_SAS_IO_UNIT1_PHY_DATA) == 12);
static_assert(offsetof(TESK2_SAS_IO_UNIT1_PHY_DATA, Port) == 0);
static_assert(offsetof(TESK2_SAS_IO_UNIT1_PHY_DATA, PortFlags) == 1);
static_assert(offsetof(TESK2_SAS_IO_UNIT1_PHY_DATA, PhyFlags) == 2);
static_assert(offsetof(TESK2_SAS_IO_UNIT1_PHY_DATA, MaxMinLinkRate) == 3);
static_assert(offsetof(TESK2_SAS_IO_UNIT1_PHY_DATA, ControllerPhyDeviceInfo) == 4);
static_assert(offsetof(TESK2_SAS_IO_UNIT1_PHY_DATA, MaxTargetPortConnectTime) == 8);
static_assert(offsetof(TESK2_SAS_IO_UNIT1_PHY_DATA, Reserved1) == 10);

typedef struct _TESK2_CONFIG_PAGE_SASIOUNIT_1 {
  TESK2_CONFIG_EXTENDED_PAGE_HEADER Header;
  U16 ControlFlags;
  U16 SASNarrowMaxQueueDepth;
  U16 AdditionalControlFlags;
  U16 SASWideMaxQueueDepth;
  // At byte 16 here, while page 0 keeps its PHY count at byte 12. The page takes 20 + 12 * NumPhys
  // bytes: 116 bytes, or 29 words, for 8 PHYs.
  U8 NumPhys;
  U8 SATAMaxQDepth;
  U8 ReportDeviceMissingDelay;
  U8 IODeviceMissingDelay;
  // Entry i begins at byte 20 + 12 * i, which puts the Port of PHY 5 at byte 80.
  TESK2_SAS_IO_UNIT1_PHY_DATA PhyData[1];  // NumPhys entries
} TESK2_CONFIG_PAGE_SASIOUNIT_1;
static_assert(sizeof(TESK2_CONFIG_PAGE_SASIOUNIT_1) == 32);
static_assert(offsetof(TESK2_CONFIG_PAGE_SASIOUNIT_1, Header) == 0);
static_assert(offsetof(TESK2_CONFIG_PAGE_SASIOUNIT_1, ControlFlags) == 8);
static_assert(offsetof(TESK2_CONFIG_PAGE_SASIOUNIT_1, SASNarrowMaxQueueDepth) == 10);
static_assert(offsetof(TESK2_CONFIG_PAGE_SASIOUNIT_1, AdditionalControlFlags) == 12);
static_assert(offsetof(TESK2_CONFIG_PAGE_SASIOUNIT_1, SASWideMaxQueueDepth) == 14);
static_assert(offsetof(TESK2_CONFIG_PAGE_SASIOUNIT_1, NumPhys) == 16);
static_assert(offsetof(TESK2_CONFIG_PAGE_SASIOUNIT_1, SATAMaxQDepth) == 17);
static_assert(offsetof(TESK2_CONFIG_PAGE_SASIOUNIT_1, ReportDeviceMissingDelay) == 18);
static_assert(offsetof(TESK2_CONFIG_PAGE_SASIOUNIT_1, IODeviceMissingDelay) == 19);
static_assert(offsetof(TESK2_CONFIG_PAGE_SASIOUNIT_1, PhyData) == 20);
#define TESK2_SASIOUNIT1_FIXED_SIZE (20)
#define TESK2_SASIOUNIT1_PHY_SIZE (12)

// ---------------------------------------------------------------------------------------------
// Ethernet pages 0 and 1 (extended type 0x19, page address 0: interface 0)

typedef union _TESK2_ETHERNET_IP_ADDR {
  // Shares its storage with IPv6Addr[0]. With a = 1, b = 2, c = 3 and d = 4 the value is
  // 0x01020304, stored as 04 03 02 01. The other 12 bytes of the union are not part of an IPv4
  // value.
  U32 IPv4Addr;     // a.b.c.d is a << 24 | b << 16 | c << 8 | d
  // The words run opposite to the written order, so formatting an address goes from index 3 down
  // to index 0.
  U32 IPv6Addr[4];  // [3] holds the first two groups, [0] the last two
} TESK2_ETHERNET_IP_ADDR;
// The union takes 16 bytes for either address family, so the fields after it keep their offsets
// whichever one is in use.
static_assert(sizeof(TESK2_ETHERNET_IP_ADDR) == 16);

#define TESK2_ETHERNET_HOST_NAME_LENGTH (32)
#define TESK2_ETHERNET_MAC_LENGTH (6)

typedef struct _TESK2_CONFIG_PAGE_ETHERNET_0 {
  TESK2_CONFIG_EXTENDED_PAGE_HEADER Header;
  U8 NumInterfaces;
  U8 Reserved0;
  U16 Reserved1;
  // Tested with the TESK2_ETHPG0_STATUS_* masks. The IPv6 bit tells which member of the address
  // unions below to read, so look at it before formatting an address.
  U32 Status;
  // For example, 0x83 is speed code 3 (1 Gb/s) with full duplex. Mask with 0x07 first, or the
  // duplex bit makes the speed comparison fail.
  U8 MediaState;  // bits 0-2 speed (0 none, 1 10 Mb/s, 2 100 Mb/s, 3 1 Gb/s), bit 7 full duplex
  U8 Reserved2;
  U16 Reserved3;
  // Printing in the usual order goes from index 5 down to index 0.
  U8 MacAddress[TESK2_ETHERNET_MAC_LENGTH];  // last octet first
  U8 Reserved4;
  U8 Reserved5;
  TESK2_ETHERNET_IP_ADDR IpAddress;
  TESK2_ETHERNET_IP_ADDR SubnetMask;
  TESK2_ETHERNET_IP_ADDR GatewayIpAddress;
  TESK2_ETHERNET_IP_ADDR DNS1IpAddress;
  TESK2_ETHERNET_IP_ADDR DNS2IpAddress;
  TESK2_ETHERNET_IP_ADDR DhcpIpAddress;
  // Limit reads to 32 bytes and stop earlier at the first zero byte.
  U8 HostName[TESK2_ETHERNET_HOST_NAME_LENGTH];  // zero-filled; no terminator when full
} TESK2_CONFIG_PAGE_ETHERNET_0;
static_assert(sizeof(TESK2_CONFIG_PAGE_ETHERNET_0) == 156);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_0, NumInterfaces) == 8);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_0, Reserved0) == 9);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_0, Reserved1) == 10);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_0, Status) == 12);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_0, MediaState) == 16);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_0, Reserved2) == 17);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_0, Reserved3) == 18);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_0, MacAddress) == 20);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_0, Reserved4) == 26);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_0, Reserved5) == 27);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_0, IpAddress) == 28);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_0, SubnetMask) == 44);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_0, GatewayIpAddress) == 60);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_0, DNS1IpAddress) == 76);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_0, DNS2IpAddress) == 92);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_0, DhcpIpAddress) == 108);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_0, HostName) == 124);

#define TESK2_ETHPG0_STATUS_ETH_IF_ENABLED (0x00000001)
#define TESK2_ETHPG0_STATUS_IPV6_ADDRESSES (0x00000002)
#define TESK2_ETHPG0_MEDIASTATE_SPEED_MASK (0x07)
#define TESK2_ETHPG0_MEDIASTATE_FULL_DUPLEX (0x80)

// Has the same size as page 0, and the media state, MAC address, host name and first five IP
// addresses are at the same offsets. The word at byte 12 is Flags instead of Status, and reserved
// words take the place of the DHCP address, so one page cannot be copied whole over the other.
typedef struct _TESK2_CONFIG_PAGE_ETHERNET_1 {
  TESK2_CONFIG_EXTENDED_PAGE_HEADER Header;
  U32 Reserved0;
  U32 Flags;
  // Code 0 means automatic here but no speed in page 0. A media byte copied from page 0 with speed
  // code 0 would therefore select automatic.
  U8 MediaState;  // bits 0-2 data rate (0 automatic, 1 10 Mb/s, 2 100 Mb/s, 3 1 Gb/s), bit 7 duplex
  U8 Reserved1;
  U16 Reserved2;
  U8 MacAddress[TESK2_ETHERNET_MAC_LENGTH];  // last octet first
  U8 Reserved3;
  U8 Reserved4;
  TESK2_ETHERNET_IP_ADDR StaticIpAddress;
  TESK2_ETHERNET_IP_ADDR StaticSubnetMask;
  TESK2_ETHERNET_IP_ADDR StaticGatewayIpAddress;
  TESK2_ETHERNET_IP_ADDR StaticDNS1IpAddress;
  TESK2_ETHERNET_IP_ADDR StaticDNS2IpAddress;
  // These four words fill the 16 bytes that DhcpIpAddress has in page 0, which keeps HostName at
  // byte 124 in both pages.
  U32 Reserved5;
  U32 Reserved6;
  U32 Reserved7;
  U32 Reserved8;
  U8 HostName[TESK2_ETHERNET_HOST_NAME_LENGTH];
} TESK2_CONFIG_PAGE_ETHERNET_1;
static_assert(sizeof(TESK2_CONFIG_PAGE_ETHERNET_1) == 156);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_1, Reserved0) == 8);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_1, Flags) == 12);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_1, MediaState) == 16);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_1, Reserved1) == 17);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_1, Reserved2) == 18);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_1, MacAddress) == 20);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_1, Reserved3) == 26);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_1, Reserved4) == 27);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_1, StaticIpAddress) == 28);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_1, StaticSubnetMask) == 44);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_1, StaticGatewayIpAddress) == 60);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_1, StaticDNS1IpAddress) == 76);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_1, StaticDNS2IpAddress) == 92);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_1, Reserved5) == 108);
// Reserved5 at 108 and Reserved8 at 120 leave exactly the 12 bytes of three words, so these two
// checks also fix the words between them.
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_1, Reserved8) == 120);
static_assert(offsetof(TESK2_CONFIG_PAGE_ETHERNET_1, HostName) == 124);
// One constant serves both Ethernet pages, which the two size assertions allow. It equals 39 words
// in ExtPageLength.
#define TESK2_ETHERNET_PAGE_SIZE (156)
