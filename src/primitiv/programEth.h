// Ethernet settings files: the settings of the management Ethernet interface written into
// Ethernet page 1 ("-eth", then a reset so that they take effect), and the display of the
// interface's state from Ethernet page 0 ("-showeth").
//
// The settings file uses the tokens of the VPD description file (parsvpd.h); each name is
// followed by one value. A file is applied only when all of it was understood: every name known,
// every value well formed; otherwise nothing is written and the adapter is not reset.
#pragma once

#include "common/basetypes.h"
#include "tesk2/tesk2_cnfg.h"

constexpr U32 MAX_ETH_STR_LEN = 50;  // one token and its terminating zero

// The settings file's names.
extern const CHAR EP_HOST_NAME[];
extern const CHAR EP_FLAGS[];
extern const CHAR EP_MEDIASTATE[];
extern const CHAR EP_MAC_ADDR[];
extern const CHAR EP_IPV6[];
extern const CHAR EP_IP_ADDR[];
extern const CHAR EP_SUBNET_MASK[];
extern const CHAR EP_GATEWAY_ADDR[];
extern const CHAR EP_DNS1[];
extern const CHAR EP_DNS2[];

// A copy of the current token, valid after GetETHString returned TRUE.
extern CHAR ethString[MAX_ETH_STR_LEN];
// The next token of the text started with StartVPDText, copied into ethString.
BOOLEAN GetETHString();

// Converts ethString into a MAC address field (6 bytes, last octet first) or an address field
// (16 bytes; ipv6 1 for the eight-group form, otherwise dotted IPv4). A malformed address is
// reported and refused with the field unchanged.
BOOLEAN ParseMacAddress(U8* field);
BOOLEAN ParseIpAddress(U8* field, U8 ipv6);

// Applies the settings of size bytes of text to the Ethernet page 1 image in page (at least
// TESK2_ETHERNET_PAGE_SIZE bytes). FALSE, with a message and page unchanged, when the file is
// not wholly understood or names no setting.
BOOLEAN ApplyEthSettings(const CHAR* text, U32 size, U8* page);

// Current copy of Ethernet page 0 or 1 into a new MemAlloc block (*page, released by the
// caller); only a page of at least TESK2_ETHERNET_PAGE_SIZE bytes counts. *length: the block's
// size.
BOOLEAN ReadEthernetPage0(U32 handle, U8** page, U32* length, U16* iocStatus, U32* iocLogInfo);
BOOLEAN ReadEthernetPage1(U32 handle, U8** page, U32* length, U16* iocStatus, U32* iocLogInfo);
// Writes the page (of length bytes) to the persistent copy.
BOOLEAN WriteEthernetPage1(U32 handle, U8* page, U32 length, U16* iocStatus, U32* iocLogInfo);

// Reads page 1, applies the text, writes the page and resets the adapter.
BOOLEAN parseAndProgramEth(U32 handle, const CHAR* text, U32 size, U16* iocStatus, U32* iocLogInfo);

// "-eth FILE" and "-showeth".
BOOLEAN ProgramETHPage(U32 handle, U16* iocStatus, U32* iocLogInfo);
BOOLEAN ShowEth(U32 handle, U16* iocStatus, U32* iocLogInfo);
