// The adapter list built at start-up, the selected adapter, and the selection handlers.
#pragma once

#include "common/basetypes.h"
#include "pal/linux/linuxpal_adapter.h"

struct ADAPTER_ENTRY {
  U32 adapterHandle;  // the library's handle
  U32 adapterNum;     // number shown to and typed by the user, from 0
  U16 deviceID;
  U16 vendorID;  // always ZANDRI_VENDOR_ID
  U16 ssvID;
  U16 ssID;
  U8 revID;
  U8 busNum;
  U8 devNum;
  U8 funcNum;
  U16 segNum;  // always 0 on this platform
  ADAPTER_ENTRY* next;
};

// Head of the list (numbering order).
extern ADAPTER_ENTRY* adapterList;
// The selected adapter (nullptr until one is chosen). Changed only through SetAdapterSelected,
// which also hands its identity to the handlers (the run context's adapter).
extern ADAPTER_ENTRY* adapterSelected;
void SetAdapterSelected(ADAPTER_ENTRY* adapter);

// Appends a record (tracked memory); FALSE when memory is exhausted.
BOOLEAN CreateAdapter(U32 handle, U32 index, U16 vendorID, U16 deviceID, U16 ssvID, U16 ssID,
                      U8 revID, U8 dev, U8 func, U8 bus, U16 segment);
// Forgets the list and the selection (the records themselves are tracked memory).
void ClearAdapterList();
// The adapter with this number, nullptr when none has it.
ADAPTER_ENTRY* FindAdapterByNum(U32 adapterNum);

// The selected adapter's chip name: family and revision padded to 14 characters, the family
// and "(Rev n)" for a revision beyond the table, empty for an unknown device or no selection.
const CHAR* GetChipName();
// Name for a device ID and revision (same rules); the result lives until the next call.
const CHAR* ChipNameFor(U16 deviceID, U8 revID);

// Attaches the program to the adapter with this handle (0: to none).
BOOLEAN ConnectDisconnectController(U32 handle);
// Makes the selected adapter's controller operational, or arranges a firmware download.
BOOLEAN EnsureIOCOperational(BOOLEAN requestFirmwareImage);

// Parses "[segment:]bus:dev:func" (hexadecimal fields). FALSE for text outside the two forms.
// *segment is 0 when the three-field form was used.
BOOLEAN ParsePciAddress(const CHAR* text, U16* segment, U8* bus, U8* dev, U16* func);
// Parses "SSVID:SSDID" (four hexadecimal digits each; without the colon the text is the SSDID
// and the SSVID is 0xFFFF). Prints the reason and returns FALSE on bad text.
BOOLEAN ParseSsidText(const CHAR* text, U16* ssvid, U16* ssdid);

// Whether the selected adapter was chosen by its PCI address ("-cpci") rather than by number
// ("-c", or the implicit choice of adapter 0).
BOOLEAN AdapterChosenByPciAddress();

// Handlers of "-c", "-cpci" and "-testssid".
BOOLEAN ChooseAdapterByNum(U32 pciChip, U16* status, U32* logInfo);
BOOLEAN ChooseAdapterByPci(U32 pciChip, U16* status, U32* logInfo);
BOOLEAN CheckAdapterBySsid(U32 pciChip, U16* status, U32* logInfo);
