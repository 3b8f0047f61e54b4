// IOC facts and port facts messages.
#pragma once

#include "basetypes.h"
#include "tesk2_type.h"

// IOC state word (the controller's doorbell): bits 31-28 state, 26-24 who initialised the
// controller, 15-0 fault code.
#define TESK2_IOC_STATE_MASK (0xF0000000)
#define TESK2_IOC_STATE_SHIFT (28)
#define TESK2_IOC_STATE_RESET (0x00000000)
#define TESK2_IOC_STATE_READY (0x10000000)
#define TESK2_IOC_STATE_OPERATIONAL (0x20000000)
#define TESK2_IOC_STATE_FAULT (0x40000000)
#define TESK2_DOORBELL_WHO_INIT_MASK (0x07000000)
#define TESK2_DOORBELL_WHO_INIT_SHIFT (24)
#define TESK2_WHOINIT_MANUFACTURER (0x05)
#define TESK2_DOORBELL_FAULT_CODE_MASK (0x0000FFFF)

// A single bit, number 12, of the 32-bit IOCCapabilities word. Test it with &, since other
// capability bits may be set beside it: 0x0000185C & 0x00001000 is nonzero, though the two values
// are not equal.
#define TESK2_IOCFACTS_CAPABILITY_INTEGRATED_RAID (0x00001000)

// IOC facts request: 12 bytes, all zero except the function code.
typedef struct _TESK2_IOC_FACTS_REQUEST {
  // Clear the whole structure before setting Function; otherwise the reserved fields, ChainOffset
  // and the VP_ID and VF_ID bytes would carry whatever the memory held before.
  U16 Reserved1;   // 0
  U8 ChainOffset;  // 2
  // Function is at byte 3 in both requests and both replies here, so a message can be identified
  // before its full layout is known.
  U8 Function;     // 3: TESK2_FUNCTION_IOC_FACTS
  U16 Reserved2;   // 4
  U8 Reserved3;    // 6
  U8 MsgFlags;     // 7
  U8 VP_ID;        // 8
  U8 VF_ID;        // 9
  U16 Reserved4;   // 10
} TESK2_IOC_FACTS_REQUEST;

// Each U16 falls on an even offset and the total is even, so natural alignment adds no padding.
// The asserts stop the build if an inserted or resized field moves anything.
VORNLIB2_STATIC_ASSERT(sizeof(TESK2_IOC_FACTS_REQUEST) == 12);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_IOC_FACTS_REQUEST, Function) == 3);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_IOC_FACTS_REQUEST, Reserved1) == 0);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_IOC_FACTS_REQUEST, ChainOffset) == 2);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_IOC_FACTS_REQUEST, Reserved2) == 4);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_IOC_FACTS_REQUEST, Reserved3) == 6);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_IOC_FACTS_REQUEST, MsgFlags) == 7);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_IOC_FACTS_REQUEST, VP_ID) == 8);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_IOC_FACTS_REQUEST, VF_ID) == 9);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_IOC_FACTS_REQUEST, Reserved4) == 10);

// IOC facts reply: 64 bytes. The library reads MsgVersion, ProductID and IOCCapabilities.
typedef struct _TESK2_IOC_FACTS_REPLY {
  // Bytes 0-1 carry the version only in this reply; the other three messages here keep them
  // reserved.
  U16 MsgVersion;       // 0
  // The requests have ChainOffset in this byte, so its meaning depends on whether the buffer holds
  // a request or a reply.
  U8 MsgLength;         // 2
  U8 Function;          // 3
  U16 HeaderVersion;    // 4
  U8 IOCNumber;         // 6
  U8 MsgFlags;          // 7
  U8 VP_ID;             // 8
  U8 VF_ID;             // 9
  U16 IOCExceptions;    // 10
  U16 Reserved1;        // 12
  // IOCStatus at 14 and IOCLogInfo at 16 have the same offsets in the port facts reply, so one
  // piece of code can check the outcome of either message.
  U16 IOCStatus;        // 14
  U32 IOCLogInfo;       // 16
  // Six bytes not broken out into fields, 20 to 25. Their length is what puts ProductID at 26 and
  // IOCCapabilities on the four-byte boundary at 28; a field carved out of them must keep the
  // total at six.
  U8 Reserved2[6];      // 20
  U16 ProductID;        // 26
  U32 IOCCapabilities;  // 28
  // Brings the reply to its full 64 bytes. Shortening it would leave a reply buffer sized with
  // sizeof too small for the message.
  U8 Reserved3[32];     // 32
} TESK2_IOC_FACTS_REPLY;

VORNLIB2_STATIC_ASSERT(sizeof(TESK2_IOC_FACTS_REPLY) == 64);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_IOC_FACTS_REPLY, MsgVersion) == 0);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_IOC_FACTS_REPLY, Function) == 3);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_IOC_FACTS_REPLY, MsgLength) == 2);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_IOC_FACTS_REPLY, HeaderVersion) == 4);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_IOC_FACTS_REPLY, IOCNumber) == 6);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_IOC_FACTS_REPLY, MsgFlags) == 7);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_IOC_FACTS_REPLY, VP_ID) == 8);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_IOC_FACTS_REPLY, VF_ID) == 9);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_IOC_FACTS_REPLY, IOCExceptions) == 10);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_IOC_FACTS_REPLY, Reserved1) == 12);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_IOC_FACTS_REPLY, Reserved2) == 20);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_IOC_FACTS_REPLY, IOCStatus) == 14);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_IOC_FACTS_REPLY, IOCLogInfo) == 16);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_IOC_FACTS_REPLY, ProductID) == 26);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_IOC_FACTS_REPLY, IOCCapabilities) == 28);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_IOC_FACTS_REPLY, Reserved3) == 32);

// Port facts request: 12 bytes, the port number in byte 6.
typedef struct _TESK2_PORT_FACTS_REQUEST {
  // Clear this structure too before filling it in, but here two fields need values: Function and
  // PortNumber.
  U16 Reserved1;   // 0
  U8 ChainOffset;  // 2
  U8 Function;     // 3: TESK2_FUNCTION_PORT_FACTS
  U16 Reserved2;   // 4
  // Takes the place of Reserved3 in the IOC facts request. For port 0 the byte stays zero, and the
  // two requests then differ only in Function.
  U8 PortNumber;   // 6
  U8 MsgFlags;     // 7
  U8 VP_ID;        // 8
  U8 VF_ID;        // 9
  U16 Reserved3;   // 10
} TESK2_PORT_FACTS_REQUEST;

// Same size as the IOC facts request, so length alone cannot tell the two apart.
VORNLIB2_STATIC_ASSERT(sizeof(TESK2_PORT_FACTS_REQUEST) == 12);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_PORT_FACTS_REQUEST, Function) == 3);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_PORT_FACTS_REQUEST, PortNumber) == 6);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_PORT_FACTS_REQUEST, Reserved1) == 0);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_PORT_FACTS_REQUEST, ChainOffset) == 2);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_PORT_FACTS_REQUEST, Reserved2) == 4);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_PORT_FACTS_REQUEST, MsgFlags) == 7);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_PORT_FACTS_REQUEST, VP_ID) == 8);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_PORT_FACTS_REQUEST, VF_ID) == 9);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_PORT_FACTS_REQUEST, Reserved3) == 10);

// Port facts reply: 28 bytes; the common reply header and eight bytes of port data.
typedef struct _TESK2_PORT_FACTS_REPLY {
  U16 Reserved1;   // 0
  U8 MsgLength;    // 2
  U8 Function;     // 3
  U16 Reserved2;   // 4
  // At the same offset as in the request, so a reply can be matched with the port that was asked
  // for.
  U8 PortNumber;   // 6
  U8 MsgFlags;     // 7
  U8 VP_ID;        // 8
  U8 VF_ID;        // 9
  U16 Reserved3;   // 10
  U16 Reserved4;   // 12
  U16 IOCStatus;   // 14
  U32 IOCLogInfo;  // 16
  // Kept as raw bytes, which may start at any offset and add no padding. A multi-byte value in
  // here has to be put together from single bytes, not read through a cast pointer.
  U8 PortData[8];  // 20
} TESK2_PORT_FACTS_REPLY;

// 20 bytes of header plus 8 of port data. The U32 gives the structure four-byte alignment, and 28
// is a multiple of four, so no tail padding is added.
VORNLIB2_STATIC_ASSERT(sizeof(TESK2_PORT_FACTS_REPLY) == 28);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_PORT_FACTS_REPLY, IOCStatus) == 14);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_PORT_FACTS_REPLY, IOCLogInfo) == 16);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_PORT_FACTS_REPLY, Reserved1) == 0);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_PORT_FACTS_REPLY, MsgLength) == 2);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_PORT_FACTS_REPLY, Function) == 3);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_PORT_FACTS_REPLY, Reserved2) == 4);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_PORT_FACTS_REPLY, PortNumber) == 6);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_PORT_FACTS_REPLY, MsgFlags) == 7);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_PORT_FACTS_REPLY, VP_ID) == 8);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_PORT_FACTS_REPLY, VF_ID) == 9);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_PORT_FACTS_REPLY, Reserved3) == 10);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_PORT_FACTS_REPLY, Reserved4) == 12);
VORNLIB2_STATIC_ASSERT(offsetof(TESK2_PORT_FACTS_REPLY, PortData) == 20);
