// SCSI pass-through to end devices (SCSI I/O request) and to the disks inside RAID volumes (RAID
// SCSI I/O pass-through), in both message-set revisions; the bounce-buffer wrapper behind
// VornLib2ScsiPassthru; and the identification commands discovery sends to every device.
#include <cstring>

#include "VornLibScsi.h"
#include "tesk2/tesk2_cnfg.h"

namespace {

// The SCSI I/O request frame: 96 bytes sent, built in a zeroed block of 112.
constexpr U32 kRequestSize = 96;
constexpr U32 kRequestAlloc = 112;
constexpr U32 kReplySize = 48;
constexpr U32 kReqDevHandle = 0;
constexpr U32 kReqPhysDiskNum = 2;
constexpr U32 kReqFunction = 3;
constexpr U32 kReqSenseAddress = 12;
constexpr U32 kReqSenseLength = 18;
constexpr U32 kReqSglOffset = 20;
constexpr U32 kReqDataLength = 28;
constexpr U32 kReqIoFlags = 36;  // the CDB length
constexpr U32 kReqLun = 52;
constexpr U32 kReqControl = 60;
constexpr U32 kReqCdb = 64;
// The frame counts this offset in 32-bit words: 96 / 4 = 24, which places the data description
// directly behind the 96 bytes sent.
constexpr U8 kSglOffsetWords = kRequestSize / 4;
// The direction bits of the control field. A device request without data sets neither of them.
constexpr U32 kControlWrite = 0x01000000;
constexpr U32 kControlRead = 0x02000000;

constexpr U32 kReplyFunction = 3;
constexpr U32 kReplyScsiStatus = 12;
constexpr U32 kReplyIocStatus = 14;
constexpr U32 kReplyLogInfo = 16;

constexpr U32 kInquiryLength = VORNLIB2_MAX_INQUIRY;
constexpr U8 kVpdBlockCharacteristics = 0xB1;
constexpr U8 kVpdDeviceIdentification = 0x83;

// The CDB area closes the frame: 64 plus the longest CDB must be exactly 96. The copy in
// BuildScsiIoRequest relies on this, as does the CDB length check in SendScsiPassthru.
static_assert(kReqCdb + VORNLIB2_MAX_CDB_LEN == kRequestSize);
static_assert(kRequestSize <= kRequestAlloc);
// The sense length travels in a single byte of the frame, so a larger value would be cut off
// without notice.
static_assert(VORNLIB2_SENSE_LEN <= 0xFF);

// Overrun and underrun count as success because the amount of data often differs from what was
// asked: an INQUIRY that offers 255 bytes is commonly answered with fewer. Other nonzero statuses
// are failures. The mask removes the bits that are not part of the status code.
bool AcceptedIocStatus(U16 iocStatus) {
  const U16 s = iocStatus & TESK2_IOCSTATUS_MASK;
  return s == 0 || s == TESK2_IOCSTATUS_SCSI_DATA_OVERRUN ||
         s == TESK2_IOCSTATUS_SCSI_DATA_UNDERRUN;
}

// The two buffers of one exchange, released on every path.
struct ScsiBuffers {
  LibBlock request;
  LibBlock reply;
  // Plain views of the two holders above. Members are initialised in the order of their
  // declaration, so these must stay below `request` and `reply`, or they would be read from
  // holders that do not exist yet.
  U8* pRequest;
  U8* pReply;
  explicit ScsiBuffers(VORNLIB2_LIBRARY_EXTENSION* p)
      : request(LibAllocHolder(p, 1, kRequestAlloc)),
        reply(LibAllocHolder(p, 1, kReplySize)),
        pRequest(request.get()),
        pReply(reply.get()) {}
  bool Ok() const { return pRequest != nullptr && pReply != nullptr; }
};

// Writes only the fields a request needs and expects the rest of pMsg to be zero. It does not
// check the CDB length; SendScsiPassthru has limited it to VORNLIB2_MAX_CDB_LEN before a record
// gets here. `physDiskNum` matters for the RAID function, and requests to plain devices pass 0.
void BuildScsiIoRequest(U8* pMsg, U8 function, U16 devHandle, U8 physDiskNum, U8 lun, U32 control,
                        const VORNLIB2_SCSI_PASSTHRU* pPt) {
  tesk2::PutLe16(pMsg + kReqDevHandle, devHandle);
  pMsg[kReqPhysDiskNum] = physDiskNum;
  pMsg[kReqFunction] = function;
  // The sense area's address as the 32-bit frame carries it; the driver places the sense data
  // through its own sense buffer.
  tesk2::PutLe32(pMsg + kReqSenseAddress,
                 static_cast<U32>(reinterpret_cast<uintptr_t>(pPt->Sense) & 0xFFFFFFFFu));
  pMsg[kReqSenseLength] = VORNLIB2_SENSE_LEN;
  pMsg[kReqSglOffset] = kSglOffsetWords;
  tesk2::PutLe32(pMsg + kReqDataLength, pPt->DataLength);
  tesk2::PutLe16(pMsg + kReqIoFlags, pPt->CdbLength);
  // Only the first byte of the LUN field is written; the bytes up to the control field stay as
  // they are in the block.
  pMsg[kReqLun] = lun;
  tesk2::PutLe32(pMsg + kReqControl, control);
  std::memcpy(pMsg + kReqCdb, pPt->Cdb, pPt->CdbLength);
}

// The request record of one pass-through exchange. withData: set the data size and pointer
// (for the read or the write the record's Direction names).
void FillRequest(VORNLIB2_IOCTL_REQUEST* pReq, VORNLIB2_HANDLE adapterHandle, ScsiBuffers& bufs,
                 VORNLIB2_SCSI_PASSTHRU* pPt, U32 timeout, bool withData) {
  PrepareIoctlRequest(pReq, adapterHandle, bufs.pRequest, kRequestSize, bufs.pReply, kReplySize);
  pReq->SenseSize = VORNLIB2_SENSE_LEN;
  pReq->Sense = pPt->Sense;
  pReq->Timeout = timeout;
  if (withData) {
    // One direction per exchange: a nonzero Direction hands the buffer over as data to write, zero
    // as room for data to read. The pair for the other direction is left as PrepareIoctlRequest
    // set it.
    if (pPt->Direction != 0) {
      pReq->DataOutSize = pPt->DataLength;
      pReq->DataOut = pPt->Data;
    } else {
      pReq->DataInSize = pPt->DataLength;
      pReq->DataIn = pPt->Data;
    }
  }
}

U16 ReplyIocStatus(const ScsiBuffers& bufs) {
  return tesk2::GetLe16(bufs.pReply + kReplyIocStatus);
}

// What the pass-through sends for one record: the layout of a message-set revision, or
// (OfAdapter) the one the adapter speaks.
enum class Revision { Tesk20, Tesk25, OfAdapter };

// Sends one record to an end device. SendToEntry has already turned OfAdapter into one of the two
// real revisions, and these differ in the timeout passed on and in which reply fields reach the
// caller, and when.
ZANDRI_STATUS SendTo(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_DEVICE_ENTRY* pDevice,
                     VORNLIB2_ADAPTER_ENTRY* pAdapter, VORNLIB2_SCSI_PASSTHRU* pPt,
                     Revision revision) {
  ScsiBuffers bufs(pExt);
  if (!bufs.Ok()) {
    return ZANDRI_STATUS_NO_MEMORY;
  }
  U32 control = 0;
  if (pPt->DataLength != 0) {
    control = pPt->Direction != 0 ? kControlWrite : kControlRead;
  }
  BuildScsiIoRequest(bufs.pRequest, TESK2_FUNCTION_SCSI_IO_REQUEST,
                     pDevice->DeviceInfo.DriverInfo.DevHandle, 0, pDevice->Lun, control, pPt);
  VORNLIB2_IOCTL_REQUEST req;
  // The record's timeout is passed on only in the Tesk20 form; the Tesk25 form sends 0.
  const U32 timeout = revision == Revision::Tesk20 ? pPt->Timeout : 0;
  FillRequest(&req, pAdapter->Header.Handle, bufs, pPt, timeout, pPt->DataLength != 0);

  const ZANDRI_STATUS status = StartIoctlRequest(pExt, &req);
  const U16 iocStatus = ReplyIocStatus(bufs);
  // Copied before the outcome is checked, so the caller sees the reply's status and log
  // information for a failed exchange too. SendScsiPassthru depends on the SCSI status here when
  // it decides whether to try again.
  if (revision == Revision::Tesk20) {
    pPt->ScsiStatus = bufs.pReply[kReplyScsiStatus];
    pPt->IocStatus = iocStatus;
    pPt->IocLogInfo = tesk2::GetLe32(bufs.pReply + kReplyLogInfo);
  }
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  if (!AcceptedIocStatus(iocStatus)) {
    return ZANDRI_STATUS_FAILED;
  }
  // In this form the SCSI status is taken only from an accepted exchange, and IocStatus and
  // IocLogInfo are not written. After a failure ScsiStatus still holds the GOOD that
  // SendScsiPassthru put there.
  if (revision == Revision::Tesk25) {
    pPt->ScsiStatus = bufs.pReply[kReplyScsiStatus];
  }
  return ZANDRI_STATUS_SUCCESS;
}

// The same exchange for a disk inside a RAID volume. The disk is named by both its device handle
// and its physical disk number, with LUN 0, and the record's timeout is used in either revision.
ZANDRI_STATUS SendTo(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_RAID_PHYS_DISK_ENTRY* pDisk,
                     VORNLIB2_ADAPTER_ENTRY* pAdapter, VORNLIB2_SCSI_PASSTHRU* pPt,
                     Revision revision) {
  ScsiBuffers bufs(pExt);
  if (!bufs.Ok()) {
    return ZANDRI_STATUS_NO_MEMORY;
  }
  std::memset(pPt->Sense, 0, sizeof(pPt->Sense));
  // A direction is set even when there is no data, unlike in the device version above.
  const U32 control = pPt->Direction != 0 ? kControlWrite : kControlRead;
  const VORNLIB2_RAID_PHYS_DISK_CONFIG& config = pDisk->PhysDiskInfo.Config;
  BuildScsiIoRequest(bufs.pRequest, TESK2_FUNCTION_RAID_SCSI_IO_PASSTHROUGH, config.DevHandle,
                     config.PhysDiskNum, 0, control, pPt);
  VORNLIB2_IOCTL_REQUEST req;
  FillRequest(&req, pAdapter->Header.Handle, bufs, pPt, pPt->Timeout, true);

  const ZANDRI_STATUS status = StartIoctlRequest(pExt, &req);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  const U16 iocStatus = ReplyIocStatus(bufs);
  if (!AcceptedIocStatus(iocStatus)) {
    return ZANDRI_STATUS_FAILED;
  }
  if (revision == Revision::Tesk20) {
    pPt->IocStatus = iocStatus;
    pPt->IocLogInfo = tesk2::GetLe32(bufs.pReply + kReplyLogInfo);
  }
  // The SCSI status is read only from a reply that names this function. With another reply the
  // record keeps the value it had on entry, which is GOOD when the call came through
  // SendScsiPassthru.
  if (bufs.pReply[kReplyFunction] == TESK2_FUNCTION_RAID_SCSI_IO_PASSTHROUGH) {
    pPt->ScsiStatus = bufs.pReply[kReplyScsiStatus];
  }
  return ZANDRI_STATUS_SUCCESS;
}

// The device or RAID physical disk the handle names, with its adapter.
ZANDRI_STATUS FindTarget(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                         VORNLIB2_DEVICE_ENTRY** ppDevice, VORNLIB2_ADAPTER_ENTRY** ppAdapter) {
  return GetDeviceEntry(pExt, pHandle, ppDevice, ppAdapter);
}

ZANDRI_STATUS FindTarget(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                         VORNLIB2_RAID_PHYS_DISK_ENTRY** ppDisk,
                         VORNLIB2_ADAPTER_ENTRY** ppAdapter) {
  return GetRaidPhysDiskEntry(pExt, pHandle, ppDisk, nullptr, ppAdapter);
}

// Looks up the entry the handle names and sends the record to it.
template <typename Entry>
ZANDRI_STATUS SendToEntry(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                          VORNLIB2_SCSI_PASSTHRU* pPassthru, Revision revision) {
  // The type of this pointer selects the overloads of FindTarget and SendTo. With
  // VORNLIB2_RAID_PHYS_DISK_ENTRY the handle is looked up among the RAID disks and the RAID
  // pass-through function is sent; with VORNLIB2_DEVICE_ENTRY it is the device list and the plain
  // SCSI I/O request.
  Entry* pEntry = nullptr;
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = FindTarget(pExt, pHandle, &pEntry, &pAdapter);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  // Resolved only now, because the adapter is not known before the lookup.
  if (revision == Revision::OfAdapter) {
    revision = pAdapter->IsTesk25 != 0 ? Revision::Tesk25 : Revision::Tesk20;
  }
  return SendTo(pExt, pEntry, pAdapter, pPassthru, revision);
}

// One reading command in the record *pPt, cleared first, with data into pData (length bytes,
// zeroed first): the exchange's status, whatever the device answered.
ZANDRI_STATUS SendRead(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                       VORNLIB2_SCSI_PASSTHRU* pPt, const U8* pCdb, U8 cdbLength, U8* pData,
                       U32 length) {
  std::memset(pPt, 0, sizeof(*pPt));
  std::memset(pData, 0, length);
  pPt->Size = sizeof(*pPt);
  pPt->CdbLength = cdbLength;
  std::memcpy(pPt->Cdb, pCdb, cdbLength);
  pPt->Direction = 0;
  pPt->DataLength = length;
  pPt->Data = pData;
  return SendScsiPassthru(pExt, pHandle, pPt);
}

// The same, done only when the controller accepted it and the device answered GOOD: a CHECK
// CONDITION (after the retries) fails the command.
ZANDRI_STATUS SendReadCommand(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                              VORNLIB2_SCSI_PASSTHRU* pPt, const U8* pCdb, U8 cdbLength, U8* pData,
                              U32 length) {
  ZANDRI_STATUS status = SendRead(pExt, pHandle, pPt, pCdb, cdbLength, pData, length);
  if (status == ZANDRI_STATUS_SUCCESS && pPt->ScsiStatus != VORNLIB2_SCSI_STATUS_GOOD) {
    status = ZANDRI_STATUS_FAILED;
  }
  return status;
}

// One identification command in a fresh record of its own.
ZANDRI_STATUS RunCommand(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle, const U8* pCdb,
                         U8 cdbLength, U8* pData, U32 length) {
  // Left uninitialised because SendReadCommand clears it first. A caller that needs the sense data
  // or status afterwards has to supply its own record to that function.
  VORNLIB2_SCSI_PASSTHRU pt;
  return SendReadCommand(pExt, pHandle, &pt, pCdb, cdbLength, pData, length);
}

// An identification command whose answer the device may refuse: only an exchange the controller
// did not carry out fails it. *pGood tells whether the device answered GOOD (its data may be
// used); a CHECK CONDITION leaves the information it would have given unset.
ZANDRI_STATUS RunOptionalCommand(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                 const U8* pCdb, U8 cdbLength, U8* pData, U32 length, bool* pGood) {
  VORNLIB2_SCSI_PASSTHRU pt;
  const ZANDRI_STATUS status = SendRead(pExt, pHandle, &pt, pCdb, cdbLength, pData, length);
  *pGood = status == ZANDRI_STATUS_SUCCESS && pt.ScsiStatus == VORNLIB2_SCSI_STATUS_GOOD;
  return status;
}

U32 GetBe32(const U8* p) {
  // The casts keep the shifts unsigned: a top byte of 0x80 or more shifted by 24 would not fit a
  // signed int.
  return (static_cast<U32>(p[0]) << 24) | (static_cast<U32>(p[1]) << 16) |
         (static_cast<U32>(p[2]) << 8) | p[3];
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Parsers
// ---------------------------------------------------------------------------------------------

int ScsiSenseKey(const U8* pSense, U32 length) {
  // Returns the sense key from 0 to 15, or -1 when the bytes hold no sense data in a known format.
  // A cleared sense area has code 0 and so gives -1, which keeps an attempt without sense data
  // from looking like one with key 0.
  if (pSense == nullptr || length == 0) {
    return -1;
  }
  // The top bit is a validity flag and not part of the format code, so 0xF0 is handled as 0x70.
  // Fixed format (0x70, 0x71) has the key in byte 2 and descriptor format (0x72, 0x73) in byte 1:
  // the bytes 70 00 06 give key 6.
  const U8 code = pSense[0] & 0x7F;
  if ((code == 0x70 || code == 0x71) && length > 2) {
    return pSense[2] & 0x0F;
  }
  if ((code == 0x72 || code == 0x73) && length > 1) {
    return pSense[1] & 0x0F;
  }
  return -1;
}

// Reads the big-endian answer of either READ CAPACITY command; the outputs stay untouched when it
// returns false. The short form has a 4-byte last LBA and then the block size: 00 00 03 E7 00 00
// 02 00 gives last LBA 999 and 512-byte blocks. The long form has an 8-byte LBA, which moves the
// block size to byte 8.
bool ParseReadCapacity(const U8* pData, U32 length, bool sixteen, ZANDRI_UINT64* pLastLba,
                       U32* pBlockSize) {
  if (pData == nullptr) {
    return false;
  }
  if (sixteen) {
    if (length < 12) {
      return false;
    }
    *pLastLba = (static_cast<ZANDRI_UINT64>(GetBe32(pData)) << 32) | GetBe32(pData + 4);
    *pBlockSize = GetBe32(pData + 8);
    return true;
  }
  if (length < VORNLIB2_READ_CAPACITY10_BYTES) {
    return false;
  }
  *pLastLba = GetBe32(pData);
  *pBlockSize = GetBe32(pData + 4);
  return true;
}

bool VpdPageListHas(const U8* pPage, U32 length, U8 pageCode) {
  if (pPage == nullptr || length < 4) {
    return false;
  }
  // Byte 3 counts the page codes that start at byte 4, so a count of 3 covers bytes 4 to 6. The
  // end is cut to the bytes at hand, since the count comes from the device.
  U32 end = 4 + static_cast<U32>(pPage[3]);
  if (end > length) {
    end = length;
  }
  for (U32 i = 4; i < end; ++i) {
    if (pPage[i] == pageCode) {
      return true;
    }
  }
  return false;
}

bool ParseBlockCharacteristics(const U8* pPage, U32 length, VORNLIB2_DRIVER_DEVICE_INFO* pInfo) {
  if (pPage == nullptr || length < 8) {
    return false;
  }
  // The rate is big-endian: 1C 20 is 7200 revolutions per minute. The value 1 is reserved for
  // media that do not rotate, which is how a solid-state device is recognised; 0 means not
  // reported and leaves IsSolidState at 0.
  pInfo->RotationRate = static_cast<U16>((pPage[4] << 8) | pPage[5]);
  pInfo->IsSolidState = pInfo->RotationRate == 1 ? 1 : 0;
  pInfo->FormFactor = pPage[7] & 0x0F;
  return true;
}

// Picks one identifier for the logical unit from the device identification page and returns a copy
// that the caller must release through the library's free. Only missing output pointers are an
// error. A page that is short, or has no usable identifier, and a failed allocation all return
// success with *ppId null, so callers have to test the pointer as well as the status.
ZANDRI_STATUS EncodeScsiPage83(VORNLIB2_LIBRARY_EXTENSION* pExt, const U8* pPage, U32 length,
                               U8** ppId, U32* pIdLength, U8* pCodeSet) {
  if (ppId == nullptr || pIdLength == nullptr || pCodeSet == nullptr) {
    return ZANDRI_STATUS_ILLEGAL_REQUEST;
  }
  *ppId = nullptr;
  *pIdLength = 0;
  *pCodeSet = 0;
  if (pPage == nullptr || length <= 3) {
    return ZANDRI_STATUS_SUCCESS;
  }
  // Bytes 2 and 3 hold the big-endian length of what follows the 4-byte header: 00 20 makes the
  // page end at 36. A page that claims more than was received is not used even in part.
  const U32 pageEnd = 4 + ((static_cast<U32>(pPage[2]) << 8) | pPage[3]);
  if (length < pageEnd) {
    return ZANDRI_STATUS_SUCCESS;
  }
  // The last logical-unit designator of each wanted type: NAA (3), EUI-64 (2), T10 (1).
  constexpr U8 kWanted[] = {3, 2, 1};
  constexpr U32 kNone = 0xFFFFFFFFu;
  U32 found[3] = {kNone, kNone, kNone};
  U32 offset = 4;
  // Each designator has a 4-byte header with its body length in the last byte. One at offset 4
  // with 8 body bytes puts the next at 16. A body that would pass the page's end stops the walk,
  // and what was found before it still counts.
  while (offset + 4 <= pageEnd) {
    const U32 bodyLength = pPage[offset + 3];
    if (offset + 4 + bodyLength > pageEnd) {
      break;
    }
    const U8 association = (pPage[offset + 1] >> 4) & 0x03;
    const U8 type = pPage[offset + 1] & 0x0F;
    // Association 0 marks an identifier of the logical unit itself; those of a target port or
    // target device are passed over.
    if (association == 0) {
      for (U32 i = 0; i < 3; ++i) {
        if (type == kWanted[i]) {
          found[i] = offset;
        }
      }
    }
    offset += 4 + bodyLength;
  }
  U32 chosen = kNone;
  // Type decides here and position in the page does not, because `found` follows the order of
  // kWanted. With no NAA identifier, an EUI-64 at offset 28 is taken before a T10 one at offset 4.
  for (U32 i = 0; i < 3 && chosen == kNone; ++i) {
    chosen = found[i];
  }
  if (chosen == kNone) {
    return ZANDRI_STATUS_SUCCESS;
  }
  *pCodeSet = pPage[chosen] & 0x0F;
  const U32 idLength = pPage[chosen + 3];
  // An identifier that would not fit DiskId is dropped whole, since a shortened one might no
  // longer be unique. The code set has been stored by then, so it can be set while *ppId is null.
  if (idLength == 0 || idLength > sizeof(VORNLIB2_DRIVER_DEVICE_INFO::DiskId)) {
    return ZANDRI_STATUS_SUCCESS;
  }
  // No zero fill is requested because the copy below covers every byte.
  auto* pCopy = static_cast<U8*>(Portable_VornLib2Alloc(pExt, 0, idLength));
  if (pCopy == nullptr) {
    return ZANDRI_STATUS_SUCCESS;
  }
  std::memcpy(pCopy, pPage + chosen + 4, idLength);
  *ppId = pCopy;
  *pIdLength = idLength;
  return ZANDRI_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Pass-through
// ---------------------------------------------------------------------------------------------

ZANDRI_STATUS SendLinuxScsiPassthru(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                    VORNLIB2_SCSI_PASSTHRU* pPassthru) {
  return SendToEntry<VORNLIB2_DEVICE_ENTRY>(pExt, pHandle, pPassthru, Revision::OfAdapter);
}

// Uses the Tesk25 form whatever the adapter's IsTesk25 says, so the record's timeout is not passed
// on and IocStatus and IocLogInfo are not filled.
ZANDRI_STATUS SendTesk25ScsiPassthru(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                     VORNLIB2_SCSI_PASSTHRU* pPassthru) {
  return SendToEntry<VORNLIB2_DEVICE_ENTRY>(pExt, pHandle, pPassthru, Revision::Tesk25);
}

ZANDRI_STATUS SendTeskRaidScsiPassthru(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                       VORNLIB2_SCSI_PASSTHRU* pPassthru) {
  return SendToEntry<VORNLIB2_RAID_PHYS_DISK_ENTRY>(pExt, pHandle, pPassthru, Revision::OfAdapter);
}

ZANDRI_STATUS SendTesk25RaidScsiPassthru(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                         VORNLIB2_SCSI_PASSTHRU* pPassthru) {
  return SendToEntry<VORNLIB2_RAID_PHYS_DISK_ENTRY>(pExt, pHandle, pPassthru, Revision::Tesk25);
}

ZANDRI_STATUS SendScsiPassthru(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                               VORNLIB2_SCSI_PASSTHRU* pPassthru) {
  if (pExt == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  // The functions below copy the CDB and use the data pointer without checking them, so these
  // limits have to be enforced here: a CDB of at least one byte that fits the frame, and a data
  // pointer whenever there is a length.
  if (pPassthru == nullptr || pPassthru->CdbLength == 0 ||
      pPassthru->CdbLength > VORNLIB2_MAX_CDB_LEN ||
      (pPassthru->DataLength != 0 && pPassthru->Data == nullptr)) {
    return ZANDRI_STATUS_ILLEGAL_REQUEST;
  }
  if (pHandle == nullptr) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  // The type bits of the handle decide the route: devices go out as plain SCSI I/O requests and
  // RAID member disks through the RAID pass-through. Other kinds of handle cannot take a command.
  const U32 type = *pHandle & VORNLIB2_HANDLE_TYPE_MASK;
  if (type != VORNLIB2_HANDLE_TYPE_DEVICE && type != VORNLIB2_HANDLE_TYPE_RAID_PHYS_DISK) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  ZANDRI_STATUS status = ZANDRI_STATUS_SUCCESS;
  for (U32 attempt = 0; attempt < VORNLIB2_SCSI_ATTEMPTS; ++attempt) {
    // Each attempt is judged by its own answer, never by what an earlier one left behind.
    pPassthru->ScsiStatus = VORNLIB2_SCSI_STATUS_GOOD;
    std::memset(pPassthru->Sense, 0, sizeof(pPassthru->Sense));
    status = type == VORNLIB2_HANDLE_TYPE_DEVICE
                 ? SendLinuxScsiPassthru(pExt, pHandle, pPassthru)
                 : SendTeskRaidScsiPassthru(pExt, pHandle, pPassthru);
    const int senseKey = ScsiSenseKey(pPassthru->Sense, sizeof(pPassthru->Sense));
    // Another attempt follows a CHECK CONDITION or a unit attention, which a device typically
    // reports once after a reset or a change. Anything else ends the loop, including a failed
    // exchange that shows neither sign. When the attempts run out, the last status is returned,
    // possibly success with CHECK CONDITION still in ScsiStatus.
    if (pPassthru->ScsiStatus != VORNLIB2_SCSI_STATUS_CHECK_CONDITION &&
        senseKey != VORNLIB2_SENSE_KEY_UNIT_ATTENTION) {
      break;
    }
  }
  return status;
}

// Runs the transfer through a buffer of the library's own, so the lower layers do not see the
// caller's. Data to write is copied in before the exchange and data read is copied back after it.
ZANDRI_STATUS DoSendScsiPassthru(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                 VORNLIB2_SCSI_PASSTHRU* pPassthru) {
  if (pExt == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  if (pPassthru == nullptr || (pPassthru->DataLength != 0 && pPassthru->Data == nullptr)) {
    return ZANDRI_STATUS_ILLEGAL_REQUEST;
  }
  const U32 length = pPassthru->DataLength;
  // Requested even for a length of 0, in which case the block is not used and the record goes out
  // with a null data pointer.
  const LibBlock bounce = LibAllocHolder(pExt, 1, length);
  U8* pBounce = bounce.get();
  if (pBounce == nullptr) {
    return ZANDRI_STATUS_NO_MEMORY;
  }
  void* pCallerData = pPassthru->Data;
  const bool write = pPassthru->Direction != 0;
  if (write && length != 0) {
    std::memcpy(pBounce, pCallerData, length);
  }
  pPassthru->Data = length != 0 ? pBounce : nullptr;
  const ZANDRI_STATUS status = SendScsiPassthru(pExt, pHandle, pPassthru);
  // Put back on success and failure alike, because the bounce buffer is released on return and the
  // record must not keep pointing at it.
  pPassthru->Data = pCallerData;
  // The caller's buffer is written only after a successful exchange. That does not cover the SCSI
  // status, which the caller has to check before relying on the data.
  if (status == ZANDRI_STATUS_SUCCESS && !write && length != 0) {
    std::memcpy(pCallerData, pBounce, length);
  }
  return status;
}

ZANDRI_STATUS VornLib2ScsiPassthru(VORNLIB2_HANDLE* pHandle, VORNLIB2_SCSI_PASSTHRU* pPassthru) {
  return DoSendScsiPassthru(gPtrLibraryExtension, pHandle, pPassthru);
}

// pPassthru serves as working space: its former contents are cleared, and afterwards it holds the
// status and sense data of the command. A non-null *ppId belongs to the caller.
ZANDRI_STATUS GetGuidForConnectedDrives(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                        VORNLIB2_SCSI_PASSTHRU* pPassthru, U8** ppId,
                                        U32* pIdLength, U8* pCodeSet) {
  if (pExt == nullptr || pHandle == nullptr || pPassthru == nullptr || ppId == nullptr ||
      pIdLength == nullptr || pCodeSet == nullptr) {
    return ZANDRI_STATUS_ILLEGAL_REQUEST;
  }
  *ppId = nullptr;
  *pIdLength = 0;
  *pCodeSet = 0;
  U8 page[kInquiryLength];
  // An INQUIRY (0x12) whose second byte asks for a vital product data page, here 0x83; byte 4
  // allows up to 255 bytes in return.
  const U8 cdb[6] = {0x12, 0x01, kVpdDeviceIdentification, 0x00, 0xFF, 0x00};
  ZANDRI_STATUS status =
      SendReadCommand(pExt, pHandle, pPassthru, cdb, sizeof(cdb), page, sizeof(page));
  if (status == ZANDRI_STATUS_SUCCESS) {
    // The whole buffer may be passed because it was cleared before the command; the parser takes
    // the real extent from the page's own length field.
    status = EncodeScsiPage83(pExt, page, sizeof(page), ppId, pIdLength, pCodeSet);
  }
  // The pointer refers to `page`, which ends with this function, so it must not stay in the
  // caller's record.
  pPassthru->Data = nullptr;
  return status;
}

// ---------------------------------------------------------------------------------------------
// Identification
// ---------------------------------------------------------------------------------------------

ZANDRI_STATUS IdentifyInquiry(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                              VORNLIB2_DRIVER_DEVICE_INFO* pInfo) {
  // The standard INQUIRY: with the second byte 0 the device returns its general data instead of a
  // product data page.
  const U8 cdb[6] = {0x12, 0x00, 0x00, 0x00, 0xFF, 0x00};
  U8 data[kInquiryLength];
  ZANDRI_STATUS status = RunCommand(pExt, pHandle, cdb, sizeof(cdb), data, sizeof(data));
  if (status == ZANDRI_STATUS_SUCCESS) {
    std::memcpy(pInfo->InquiryData, data, sizeof(pInfo->InquiryData));
  }
  return status;
}

ZANDRI_STATUS IdentifyCapacity(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                               VORNLIB2_DRIVER_DEVICE_INFO* pInfo) {
  // READ CAPACITY(10); its other bytes are zero by initialisation.
  const U8 cdb10[10] = {0x25};
  U8 data[VORNLIB2_READ_CAPACITY16_BYTES];
  ZANDRI_STATUS status =
      RunCommand(pExt, pHandle, cdb10, sizeof(cdb10), data, VORNLIB2_READ_CAPACITY10_BYTES);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  ZANDRI_UINT64 lastLba = 0;
  U32 blockSize = 0;
  ParseReadCapacity(data, VORNLIB2_READ_CAPACITY10_BYTES, false, &lastLba, &blockSize);
  // The short command has only 32 bits for the last LBA, and a device too large for that answers
  // with all ones. With 512-byte blocks the limit lies at 2 TiB. The long command then replaces
  // both values.
  if (lastLba == 0xFFFFFFFFu) {
    // READ CAPACITY(16) is service action 0x10 of opcode 0x9E, and byte 13 is the low byte of its
    // 4-byte allocation length.
    U8 cdb16[16] = {0x9E, 0x10};
    cdb16[13] = VORNLIB2_READ_CAPACITY16_BYTES;
    status = RunCommand(pExt, pHandle, cdb16, sizeof(cdb16), data, sizeof(data));
    if (status != ZANDRI_STATUS_SUCCESS) {
      return status;
    }
    ParseReadCapacity(data, sizeof(data), true, &lastLba, &blockSize);
  }
  // A last LBA of 999 with 512-byte blocks gives 1000 * 512 = 512000 bytes. The fields are written
  // only here, so a failed command leaves them unchanged.
  pInfo->MaxLba = lastLba;
  pInfo->BlockSize = blockSize;
  // The last LBA counts from 0: the device holds one block more than it names.
  pInfo->Capacity = (lastLba + 1) * static_cast<ZANDRI_UINT64>(blockSize);
  return ZANDRI_STATUS_SUCCESS;
}

ZANDRI_STATUS IdentifyBlockCharacteristics(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                           VORNLIB2_HANDLE* pHandle,
                                           VORNLIB2_DRIVER_DEVICE_INFO* pInfo) {
  // Both pages are optional: a device that refuses them with CHECK CONDITION is kept, without
  // the block characteristics.
  const U8 listCdb[6] = {0x12, 0x01, 0x00, 0x00, 0xFF, 0x00};
  U8 data[kInquiryLength];
  bool good = false;
  ZANDRI_STATUS status =
      RunOptionalCommand(pExt, pHandle, listCdb, sizeof(listCdb), data, sizeof(data), &good);
  if (status != ZANDRI_STATUS_SUCCESS || !good) {
    return status;
  }
  if (!VpdPageListHas(data, sizeof(data), kVpdBlockCharacteristics)) {
    return ZANDRI_STATUS_SUCCESS;
  }
  const U8 b1Cdb[6] = {0x12, 0x01, kVpdBlockCharacteristics, 0x00, 0xFF, 0x00};
  status = RunOptionalCommand(pExt, pHandle, b1Cdb, sizeof(b1Cdb), data, sizeof(data), &good);
  if (status != ZANDRI_STATUS_SUCCESS || !good) {
    return status;
  }
  ParseBlockCharacteristics(data, sizeof(data), pInfo);
  return ZANDRI_STATUS_SUCCESS;
}

void IdentifyDiskId(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                    VORNLIB2_DRIVER_DEVICE_INFO* pInfo) {
  VORNLIB2_SCSI_PASSTHRU work;
  U8* pId = nullptr;
  U32 idLength = 0;
  U8 codeSet = 0;
  const ZANDRI_STATUS status =
      GetGuidForConnectedDrives(pExt, pHandle, &work, &pId, &idLength, &codeSet);
  // Takes ownership directly after the call and before the status is looked at, so the identifier
  // is released on either outcome.
  const LibBlock id(pId, LibFreeDeleter{pExt});
  if (status == ZANDRI_STATUS_SUCCESS && pId != nullptr && idLength <= sizeof(pInfo->DiskId)) {
    // Cleared first, so that a shorter identifier leaves no tail of an earlier one behind. The
    // length is stored with it because the bytes may be binary and have no terminator.
    std::memset(pInfo->DiskId, 0, sizeof(pInfo->DiskId));
    std::memcpy(pInfo->DiskId, pId, idLength);
    pInfo->DiskIdLength = idLength;
    pInfo->DiskIdCodeSet = codeSet;
  }
}
