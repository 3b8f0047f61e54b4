// Firmware transfer messages: firmware download, firmware upload and toolbox clean, in both
// message generations (2.0 and 2.5), their replies, the image types and the clean flags.
//
// All multi-byte fields are little-endian; bytes not named in a record are reserved and 0.
// The records document the wire layout (every offset is checked below); messages are built
// with explicit little-endian stores into byte buffers.
#pragma once

#include <cstddef>

#include "basetypes.h"
#include "tesk2_le.h"
#include "tesk2_type.h"

// Download image types
#define TESK2_FW_DOWNLOAD_ITYPE_FW (0x01)
// From here on, each download type has the same number as the upload type with the matching name.
// Value 0x01 is written as FW for a download and FW_FLASH for an upload.
#define TESK2_FW_DOWNLOAD_ITYPE_BIOS (0x02)
#define TESK2_FW_DOWNLOAD_ITYPE_MANUFACTURING (0x06)
#define TESK2_FW_DOWNLOAD_ITYPE_CONFIG_1 (0x07)
#define TESK2_FW_DOWNLOAD_ITYPE_CONFIG_2 (0x08)
#define TESK2_FW_DOWNLOAD_ITYPE_PELLAR (0x09)
#define TESK2_FW_DOWNLOAD_ITYPE_COMPLETE (0x0A)
#define TESK2_FW_DOWNLOAD_ITYPE_COMMON_BOOT_BLOCK (0x0B)

// Upload image types
#define TESK2_FW_UPLOAD_ITYPE_FW_CURRENT (0x00)
// Uploads tell two firmware sources apart, 0x00 for the current one and 0x01 for the one in flash.
// Zero is a real type here, so a zero-filled upload request already names an image and cannot
// signal that no type was set.
#define TESK2_FW_UPLOAD_ITYPE_FW_FLASH (0x01)
#define TESK2_FW_UPLOAD_ITYPE_BIOS_FLASH (0x02)
// Has no counterpart among the download types, so this number must not be passed on as a download
// type.
#define TESK2_FW_UPLOAD_ITYPE_FW_BACKUP (0x05)
#define TESK2_FW_UPLOAD_ITYPE_MANUFACTURING (0x06)
#define TESK2_FW_UPLOAD_ITYPE_CONFIG_1 (0x07)
#define TESK2_FW_UPLOAD_ITYPE_CONFIG_2 (0x08)
#define TESK2_FW_UPLOAD_ITYPE_PELLAR (0x09)
#define TESK2_FW_UPLOAD_ITYPE_COMPLETE (0x0A)
#define TESK2_FW_UPLOAD_ITYPE_COMMON_BOOT_BLOCK (0x0B)

// Set on the final request of an image sent in pieces. With 10000 bytes in pieces of 4096, the
// offsets are 0, 4096 and 8192, and only the third request, which carries 1808 bytes, has the
// flag.
#define TESK2_FW_DOWNLOAD_MSGFLGS_LAST_SEGMENT (0x01)

// Toolbox clean
#define TESK2_TOOLBOX_CLEAN_TOOL (0x00)
// Each clean flag is a single bit, so several regions can be combined with OR in one request. This
// literal is unsigned while the smaller ones are signed int, so keep combinations in a U32.
#define TESK2_TOOLBOX_CLEAN_BOOT_SERVICES (0x80000000)
#define TESK2_TOOLBOX_CLEAN_PERSIST_MANUFACT_PAGES (0x40000000)
#define TESK2_TOOLBOX_CLEAN_OTHER_PERSIST_PAGES (0x20000000)
#define TESK2_TOOLBOX_CLEAN_FW_CURRENT (0x10000000)
// Combined with FW_CURRENT this gives 0x18000000, which PutLe32 stores as 00 00 00 18 at byte 12
// of the clean request.
#define TESK2_TOOLBOX_CLEAN_FW_BACKUP (0x08000000)
// The named bits are not contiguous: 0x04000000, between this one and FW_BACKUP, has no name.
// Build a mask from the names and not from a range of bits.
#define TESK2_TOOLBOX_CLEAN_PELLAR (0x02000000)
#define TESK2_TOOLBOX_CLEAN_INITIALIZATION (0x01000000)
#define TESK2_TOOLBOX_CLEAN_FLASH (0x00000004)
#define TESK2_TOOLBOX_CLEAN_SEEPROM (0x00000002)
#define TESK2_TOOLBOX_CLEAN_NVSRAM (0x00000001)

// Transaction context element of the 2.0 layouts: details length 12, flags 0.
#define TESK2_FW_TCSGE_DETAILS_LENGTH (12)

// ---------------------------------------------------------------------------------------------
// Firmware download, generation 2.0 (36 bytes)

typedef struct _TESK2_FW_DOWNLOAD_TCSGE {
  U8 Reserved1;
  U8 ContextSize;
  U8 DetailsLength;  // 12
  U8 Flags;
  U32 Reserved2;
  U32 ImageOffset;
  U32 ImageSize;
} TESK2_FW_DOWNLOAD_TCSGE;
static_assert(sizeof(TESK2_FW_DOWNLOAD_TCSGE) == 16);
static_assert(offsetof(TESK2_FW_DOWNLOAD_TCSGE, Reserved1) == 0);
static_assert(offsetof(TESK2_FW_DOWNLOAD_TCSGE, ContextSize) == 1);
static_assert(offsetof(TESK2_FW_DOWNLOAD_TCSGE, DetailsLength) == 2);
static_assert(offsetof(TESK2_FW_DOWNLOAD_TCSGE, Flags) == 3);
static_assert(offsetof(TESK2_FW_DOWNLOAD_TCSGE, Reserved2) == 4);
static_assert(offsetof(TESK2_FW_DOWNLOAD_TCSGE, ImageOffset) == 8);
static_assert(offsetof(TESK2_FW_DOWNLOAD_TCSGE, ImageSize) == 12);

// The context element is nested at byte 20, so its offsets have to be added to that base when
// storing into the message buffer. This nesting is what sets the 2.0 layout apart from the flat
// 2.5 one.
typedef struct _TESK2_FW_DOWNLOAD_REQUEST {
  U8 ImageType;
  U8 Reserved1;
  U8 ChainOffset;
  U8 Function;  // 0x09
  U16 Reserved2;
  U8 Reserved3;
  U8 MsgFlags;  // 0x01 on the last segment
  U8 VP_ID;
  U8 VF_ID;
  U16 Reserved4;
  // Stays the same across all pieces of one image, while ImageOffset and ImageSize describe the
  // current piece. On the last piece, offset plus size equals this value.
  U32 TotalImageSize;
  U32 Reserved5;
  TESK2_FW_DOWNLOAD_TCSGE TCSGE;
} TESK2_FW_DOWNLOAD_REQUEST;
static_assert(sizeof(TESK2_FW_DOWNLOAD_REQUEST) == 36);
static_assert(offsetof(TESK2_FW_DOWNLOAD_REQUEST, ImageType) == 0);
static_assert(offsetof(TESK2_FW_DOWNLOAD_REQUEST, Reserved1) == 1);
static_assert(offsetof(TESK2_FW_DOWNLOAD_REQUEST, ChainOffset) == 2);
static_assert(offsetof(TESK2_FW_DOWNLOAD_REQUEST, Function) == 3);
static_assert(offsetof(TESK2_FW_DOWNLOAD_REQUEST, Reserved2) == 4);
static_assert(offsetof(TESK2_FW_DOWNLOAD_REQUEST, Reserved3) == 6);
static_assert(offsetof(TESK2_FW_DOWNLOAD_REQUEST, MsgFlags) == 7);
static_assert(offsetof(TESK2_FW_DOWNLOAD_REQUEST, VP_ID) == 8);
static_assert(offsetof(TESK2_FW_DOWNLOAD_REQUEST, VF_ID) == 9);
static_assert(offsetof(TESK2_FW_DOWNLOAD_REQUEST, Reserved4) == 10);
static_assert(offsetof(TESK2_FW_DOWNLOAD_REQUEST, TotalImageSize) == 12);
static_assert(offsetof(TESK2_FW_DOWNLOAD_REQUEST, Reserved5) == 16);
static_assert(offsetof(TESK2_FW_DOWNLOAD_REQUEST, TCSGE) == 20);
// The sum gives the position in the message that a store needs: 20 for the element plus 8 within
// it. Using the element's own offset of 8 would overwrite VP_ID, VF_ID and Reserved4.
static_assert(offsetof(TESK2_FW_DOWNLOAD_REQUEST, TCSGE) +
                  offsetof(TESK2_FW_DOWNLOAD_TCSGE, ImageOffset) ==
              28);
// The piece size takes bytes 32 to 35, the end of the 36-byte message.
static_assert(offsetof(TESK2_FW_DOWNLOAD_REQUEST, TCSGE) +
                  offsetof(TESK2_FW_DOWNLOAD_TCSGE, ImageSize) ==
              32);

// ---------------------------------------------------------------------------------------------
// Firmware download, generation 2.5 (32 bytes)

typedef struct _TESK25_FW_DOWNLOAD_REQUEST {
  U8 ImageType;
  U8 Reserved1;
  U8 ChainOffset;
  U8 Function;  // 0x09
  U16 Reserved2;
  U8 Reserved3;
  U8 MsgFlags;
  U8 VP_ID;
  U8 VF_ID;
  U16 Reserved4;
  U32 TotalImageSize;
  U32 Reserved5;
  // The first 20 bytes match the 2.0 request. From this word on, three plain words replace the
  // 16-byte context element, which makes the message four bytes shorter.
  U32 Reserved6;
  U32 ImageOffset;
  U32 ImageSize;
} TESK25_FW_DOWNLOAD_REQUEST;
// Four bytes less than the 2.0 request, so the length handed over with the message has to follow
// the generation as well.
static_assert(sizeof(TESK25_FW_DOWNLOAD_REQUEST) == 32);
static_assert(offsetof(TESK25_FW_DOWNLOAD_REQUEST, ImageType) == 0);
static_assert(offsetof(TESK25_FW_DOWNLOAD_REQUEST, Function) == 3);
static_assert(offsetof(TESK25_FW_DOWNLOAD_REQUEST, MsgFlags) == 7);
static_assert(offsetof(TESK25_FW_DOWNLOAD_REQUEST, VP_ID) == 8);
static_assert(offsetof(TESK25_FW_DOWNLOAD_REQUEST, VF_ID) == 9);
static_assert(offsetof(TESK25_FW_DOWNLOAD_REQUEST, TotalImageSize) == 12);
static_assert(offsetof(TESK25_FW_DOWNLOAD_REQUEST, Reserved5) == 16);
static_assert(offsetof(TESK25_FW_DOWNLOAD_REQUEST, Reserved6) == 20);
static_assert(offsetof(TESK25_FW_DOWNLOAD_REQUEST, ImageOffset) == 24);
static_assert(offsetof(TESK25_FW_DOWNLOAD_REQUEST, ImageSize) == 28);
static_assert(offsetof(TESK25_FW_DOWNLOAD_REQUEST, Reserved1) == 1);
static_assert(offsetof(TESK25_FW_DOWNLOAD_REQUEST, ChainOffset) == 2);
static_assert(offsetof(TESK25_FW_DOWNLOAD_REQUEST, Reserved2) == 4);
static_assert(offsetof(TESK25_FW_DOWNLOAD_REQUEST, Reserved3) == 6);
static_assert(offsetof(TESK25_FW_DOWNLOAD_REQUEST, Reserved4) == 10);

// ---------------------------------------------------------------------------------------------
// Firmware upload, generation 2.0 (36 bytes)

typedef struct _TESK2_FW_UPLOAD_TCSGE {
  U8 Reserved1;
  U8 ContextSize;
  U8 DetailsLength;  // 12
  U8 Flags;
  U32 Reserved2;
  U32 ImageOffset;
  U32 ImageSize;
} TESK2_FW_UPLOAD_TCSGE;
// The upload element has the same size and offsets as the download element. A layout change in one
// does not carry over to the other, since they are separate types.
static_assert(sizeof(TESK2_FW_UPLOAD_TCSGE) == 16);
static_assert(offsetof(TESK2_FW_UPLOAD_TCSGE, DetailsLength) == 2);
static_assert(offsetof(TESK2_FW_UPLOAD_TCSGE, ImageOffset) == 8);
static_assert(offsetof(TESK2_FW_UPLOAD_TCSGE, ImageSize) == 12);
static_assert(offsetof(TESK2_FW_UPLOAD_TCSGE, Reserved1) == 0);
static_assert(offsetof(TESK2_FW_UPLOAD_TCSGE, ContextSize) == 1);
static_assert(offsetof(TESK2_FW_UPLOAD_TCSGE, Flags) == 3);
static_assert(offsetof(TESK2_FW_UPLOAD_TCSGE, Reserved2) == 4);

// Matches the 2.0 download request except for the word at byte 12, which is reserved here where a
// download gives its total size. The total for an upload comes back in the reply as
// ActualImageSize.
typedef struct _TESK2_FW_UPLOAD_REQUEST {
  U8 ImageType;
  U8 Reserved1;
  U8 ChainOffset;
  U8 Function;  // 0x12
  U16 Reserved2;
  U8 Reserved3;
  // The last-segment flag belongs to downloads. An upload leaves this byte at zero for every
  // piece, including the final one.
  U8 MsgFlags;  // 0
  U8 VP_ID;
  U8 VF_ID;
  U16 Reserved4;
  U32 Reserved5;
  U32 Reserved6;
  TESK2_FW_UPLOAD_TCSGE TCSGE;
} TESK2_FW_UPLOAD_REQUEST;
static_assert(sizeof(TESK2_FW_UPLOAD_REQUEST) == 36);
static_assert(offsetof(TESK2_FW_UPLOAD_REQUEST, ImageType) == 0);
static_assert(offsetof(TESK2_FW_UPLOAD_REQUEST, Function) == 3);
static_assert(offsetof(TESK2_FW_UPLOAD_REQUEST, MsgFlags) == 7);
static_assert(offsetof(TESK2_FW_UPLOAD_REQUEST, VP_ID) == 8);
static_assert(offsetof(TESK2_FW_UPLOAD_REQUEST, VF_ID) == 9);
static_assert(offsetof(TESK2_FW_UPLOAD_REQUEST, Reserved4) == 10);
static_assert(offsetof(TESK2_FW_UPLOAD_REQUEST, Reserved5) == 12);
static_assert(offsetof(TESK2_FW_UPLOAD_REQUEST, Reserved6) == 16);
static_assert(offsetof(TESK2_FW_UPLOAD_REQUEST, TCSGE) == 20);
// Offset and size fall on the same message bytes, 28 and 32, as in the 2.0 download, so both
// directions can use the same store positions within that generation.
static_assert(offsetof(TESK2_FW_UPLOAD_REQUEST, TCSGE) +
                  offsetof(TESK2_FW_UPLOAD_TCSGE, ImageOffset) ==
              28);
static_assert(offsetof(TESK2_FW_UPLOAD_REQUEST, TCSGE) +
                  offsetof(TESK2_FW_UPLOAD_TCSGE, ImageSize) ==
              32);
static_assert(offsetof(TESK2_FW_UPLOAD_REQUEST, Reserved1) == 1);
static_assert(offsetof(TESK2_FW_UPLOAD_REQUEST, ChainOffset) == 2);
static_assert(offsetof(TESK2_FW_UPLOAD_REQUEST, Reserved2) == 4);
static_assert(offsetof(TESK2_FW_UPLOAD_REQUEST, Reserved3) == 6);

// ---------------------------------------------------------------------------------------------
// Firmware upload, generation 2.5 (32 bytes)

typedef struct _TESK25_FW_UPLOAD_REQUEST {
  U8 ImageType;
  U8 Reserved1;
  U8 ChainOffset;
  U8 Function;  // 0x12
  U16 Reserved2;
  U8 Reserved3;
  U8 MsgFlags;
  U8 VP_ID;
  U8 VF_ID;
  U16 Reserved4;
  // Reserved, and therefore 0, although the 2.5 download has TotalImageSize at this byte. Code
  // shared by both directions must not fill it in for an upload.
  U32 Reserved5;
  U32 Reserved6;
  U32 Reserved7;
  U32 ImageOffset;
  U32 ImageSize;
} TESK25_FW_UPLOAD_REQUEST;
static_assert(sizeof(TESK25_FW_UPLOAD_REQUEST) == 32);
static_assert(offsetof(TESK25_FW_UPLOAD_REQUEST, ImageType) == 0);
static_assert(offsetof(TESK25_FW_UPLOAD_REQUEST, Function) == 3);
static_assert(offsetof(TESK25_FW_UPLOAD_REQUEST, MsgFlags) == 7);
static_assert(offsetof(TESK25_FW_UPLOAD_REQUEST, Reserved5) == 12);
static_assert(offsetof(TESK25_FW_UPLOAD_REQUEST, Reserved6) == 16);
static_assert(offsetof(TESK25_FW_UPLOAD_REQUEST, Reserved7) == 20);
static_assert(offsetof(TESK25_FW_UPLOAD_REQUEST, ImageOffset) == 24);
static_assert(offsetof(TESK25_FW_UPLOAD_REQUEST, ImageSize) == 28);
static_assert(offsetof(TESK25_FW_UPLOAD_REQUEST, Reserved1) == 1);
static_assert(offsetof(TESK25_FW_UPLOAD_REQUEST, ChainOffset) == 2);
static_assert(offsetof(TESK25_FW_UPLOAD_REQUEST, Reserved2) == 4);
static_assert(offsetof(TESK25_FW_UPLOAD_REQUEST, Reserved3) == 6);
static_assert(offsetof(TESK25_FW_UPLOAD_REQUEST, VP_ID) == 8);
static_assert(offsetof(TESK25_FW_UPLOAD_REQUEST, VF_ID) == 9);
static_assert(offsetof(TESK25_FW_UPLOAD_REQUEST, Reserved4) == 10);

// ---------------------------------------------------------------------------------------------
// Toolbox clean (16 bytes, both generations)

typedef struct _TESK2_TOOLBOX_CLEAN_REQUEST {
  // Uses the byte that holds ImageType in the transfer messages. The clean tool is 0x00, so a
  // zero-filled request already selects it, and Function is what tells the messages apart.
  U8 Tool;  // 0x00
  U8 Reserved1;
  U8 ChainOffset;
  U8 Function;  // 0x17
  U16 Reserved2;
  U8 Reserved3;
  U8 MsgFlags;
  U8 VP_ID;
  U8 VF_ID;
  U16 Reserved4;
  // The only part of the message that says what gets erased. It must be stored as a little-endian
  // word, since reversed bytes would select other regions: 0x01000000 (INITIALIZATION) would turn
  // into 0x00000001 (NVSRAM).
  U32 Flags;  // TESK2_TOOLBOX_CLEAN_*
} TESK2_TOOLBOX_CLEAN_REQUEST;
static_assert(sizeof(TESK2_TOOLBOX_CLEAN_REQUEST) == 16);
static_assert(offsetof(TESK2_TOOLBOX_CLEAN_REQUEST, Tool) == 0);
static_assert(offsetof(TESK2_TOOLBOX_CLEAN_REQUEST, Function) == 3);
static_assert(offsetof(TESK2_TOOLBOX_CLEAN_REQUEST, MsgFlags) == 7);
static_assert(offsetof(TESK2_TOOLBOX_CLEAN_REQUEST, Flags) == 12);
static_assert(offsetof(TESK2_TOOLBOX_CLEAN_REQUEST, Reserved1) == 1);
static_assert(offsetof(TESK2_TOOLBOX_CLEAN_REQUEST, ChainOffset) == 2);
static_assert(offsetof(TESK2_TOOLBOX_CLEAN_REQUEST, Reserved2) == 4);
static_assert(offsetof(TESK2_TOOLBOX_CLEAN_REQUEST, Reserved3) == 6);
static_assert(offsetof(TESK2_TOOLBOX_CLEAN_REQUEST, VP_ID) == 8);
static_assert(offsetof(TESK2_TOOLBOX_CLEAN_REQUEST, VF_ID) == 9);
static_assert(offsetof(TESK2_TOOLBOX_CLEAN_REQUEST, Reserved4) == 10);

// ---------------------------------------------------------------------------------------------
// Replies

typedef struct _TESK2_FW_DOWNLOAD_REPLY {
  U8 ImageType;
  U8 Reserved1;
  U8 MsgLength;
  U8 Function;
  U16 Reserved2;
  U8 Reserved3;
  U8 MsgFlags;
  U8 VP_ID;
  U8 VF_ID;
  U16 Reserved4;
  U16 Reserved5;
  U16 IOCStatus;
  U32 IOCLogInfo;
} TESK2_FW_DOWNLOAD_REPLY;
static_assert(sizeof(TESK2_FW_DOWNLOAD_REPLY) == 20);
static_assert(offsetof(TESK2_FW_DOWNLOAD_REPLY, ImageType) == 0);
static_assert(offsetof(TESK2_FW_DOWNLOAD_REPLY, Reserved1) == 1);
static_assert(offsetof(TESK2_FW_DOWNLOAD_REPLY, MsgLength) == 2);
static_assert(offsetof(TESK2_FW_DOWNLOAD_REPLY, Function) == 3);
static_assert(offsetof(TESK2_FW_DOWNLOAD_REPLY, Reserved2) == 4);
static_assert(offsetof(TESK2_FW_DOWNLOAD_REPLY, Reserved3) == 6);
static_assert(offsetof(TESK2_FW_DOWNLOAD_REPLY, MsgFlags) == 7);
static_assert(offsetof(TESK2_FW_DOWNLOAD_REPLY, VP_ID) == 8);
static_assert(offsetof(TESK2_FW_DOWNLOAD_REPLY, VF_ID) == 9);
static_assert(offsetof(TESK2_FW_DOWNLOAD_REPLY, Reserved4) == 10);
static_assert(offsetof(TESK2_FW_DOWNLOAD_REPLY, Reserved5) == 12);
static_assert(offsetof(TESK2_FW_DOWNLOAD_REPLY, IOCStatus) == 14);
static_assert(offsetof(TESK2_FW_DOWNLOAD_REPLY, IOCLogInfo) == 16);

// Byte for byte the same shape as the download reply, with Tool in place of ImageType at byte 0.
typedef struct _TESK2_TOOLBOX_REPLY {
  U8 Tool;
  U8 Reserved1;
  U8 MsgLength;
  U8 Function;
  U16 Reserved2;
  U8 Reserved3;
  U8 MsgFlags;
  U8 VP_ID;
  U8 VF_ID;
  U16 Reserved4;
  U16 Reserved5;
  U16 IOCStatus;
  U32 IOCLogInfo;
} TESK2_TOOLBOX_REPLY;
static_assert(sizeof(TESK2_TOOLBOX_REPLY) == 20);
static_assert(offsetof(TESK2_TOOLBOX_REPLY, Tool) == 0);
static_assert(offsetof(TESK2_TOOLBOX_REPLY, MsgLength) == 2);
static_assert(offsetof(TESK2_TOOLBOX_REPLY, Function) == 3);
static_assert(offsetof(TESK2_TOOLBOX_REPLY, MsgFlags) == 7);
static_assert(offsetof(TESK2_TOOLBOX_REPLY, IOCStatus) == 14);
static_assert(offsetof(TESK2_TOOLBOX_REPLY, IOCLogInfo) == 16);
static_assert(offsetof(TESK2_TOOLBOX_REPLY, Reserved1) == 1);
static_assert(offsetof(TESK2_TOOLBOX_REPLY, Reserved2) == 4);
static_assert(offsetof(TESK2_TOOLBOX_REPLY, Reserved3) == 6);
static_assert(offsetof(TESK2_TOOLBOX_REPLY, VP_ID) == 8);
static_assert(offsetof(TESK2_TOOLBOX_REPLY, VF_ID) == 9);
static_assert(offsetof(TESK2_TOOLBOX_REPLY, Reserved4) == 10);
static_assert(offsetof(TESK2_TOOLBOX_REPLY, Reserved5) == 12);

// The download reply layout with one more word at the end. A reply buffer of only 20 bytes would
// hold the status but lose the image size.
typedef struct _TESK2_FW_UPLOAD_REPLY {
  U8 ImageType;
  U8 Reserved1;
  U8 MsgLength;
  U8 Function;
  U16 Reserved2;
  U8 Reserved3;
  U8 MsgFlags;
  U8 VP_ID;
  U8 VF_ID;
  U16 Reserved4;
  U16 Reserved5;
  U16 IOCStatus;
  U32 IOCLogInfo;
  // Describes the whole image and not the bytes moved by this request, so it sets the end of a
  // piecewise read. For an image of 5000 bytes read in pieces of 2048, the offsets are 0, 2048 and
  // 4096, and the last piece is 904 bytes.
  U32 ActualImageSize;  // size of the image of the requested type
} TESK2_FW_UPLOAD_REPLY;
static_assert(sizeof(TESK2_FW_UPLOAD_REPLY) == 24);
static_assert(offsetof(TESK2_FW_UPLOAD_REPLY, ImageType) == 0);
static_assert(offsetof(TESK2_FW_UPLOAD_REPLY, MsgLength) == 2);
static_assert(offsetof(TESK2_FW_UPLOAD_REPLY, Function) == 3);
static_assert(offsetof(TESK2_FW_UPLOAD_REPLY, MsgFlags) == 7);
static_assert(offsetof(TESK2_FW_UPLOAD_REPLY, VP_ID) == 8);
static_assert(offsetof(TESK2_FW_UPLOAD_REPLY, VF_ID) == 9);
static_assert(offsetof(TESK2_FW_UPLOAD_REPLY, IOCStatus) == 14);
static_assert(offsetof(TESK2_FW_UPLOAD_REPLY, IOCLogInfo) == 16);
static_assert(offsetof(TESK2_FW_UPLOAD_REPLY, ActualImageSize) == 20);
static_assert(offsetof(TESK2_FW_UPLOAD_REPLY, Reserved1) == 1);
static_assert(offsetof(TESK2_FW_UPLOAD_REPLY, Reserved2) == 4);
static_assert(offsetof(TESK2_FW_UPLOAD_REPLY, Reserved3) == 6);
static_assert(offsetof(TESK2_FW_UPLOAD_REPLY, Reserved4) == 10);
static_assert(offsetof(TESK2_FW_UPLOAD_REPLY, Reserved5) == 12);

// The limits are in seconds, so convert them where a caller needs another unit: 60 is 60000
// milliseconds. The limit covers one request, so an image sent in pieces can take longer in total.
#define TESK2_FW_DOWNLOAD_TIMEOUT_SECONDS (60)
#define TESK2_FW_UPLOAD_TIMEOUT_SECONDS (60)
// Much longer than the transfer limits, at 8 minutes 32 seconds. Waiting for a clean with one of
// the 60-second values could give up on a request that is still within its allowed time.
#define TESK2_TOOLBOX_CLEAN_TIMEOUT_SECONDS (512)
