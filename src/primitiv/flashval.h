// Firmware and boot image validation: the firmware image accessors and checksum, the extended-image
// walk, the device-ID families and supported-devices check, the IT/IR product match, NVDATA
// compatibility, the boot image checks, look-ups and versions, and the BIOS version record.
//
// Every image comes from a file or a controller and is untrusted: each function takes the size of
// the buffer it reads and never reads outside it, whatever the offsets and lengths inside say.
#pragma once

#include "common/basetypes.h"
#include "tesk2/tesk2_image.h"

// NVDATA image selector: while VALID_NVDATA_QUERY is set, a look-up of the NVDATA extended type
// returns the image whose zero-based position among the NVDATA images is the low 31 bits;
// otherwise the first one. Other types ignore it.
#define VALID_NVDATA_QUERY (0x80000000)
#define NVDATA_IMAGE_NUMBER_MASK (0x7FFFFFFF)
extern U32 gNVDATAImageNumber;

// "-force" (the run's gForceMode, primitiv/runcontext.h) lets an NVDATA downgrade go ahead.

// Only Major and Minor take part in the NVDATA version compare.
#define NVDATA_MAJOR_MASK (0xFFFF0000)

// Controllers of subsystem vendor HP_SUB_SYSTEM_VENDOR_ID (pal/linux/linuxpal_adapter.h) must
// match the NVDATA product-ID record's subsystem ID too.

// NVDATA rejection kinds (bit flags), reported in this order.
#define PROD_ID_INVALID (0x01)
#define SIGNATURE_INVALID (0x02)
#define DEVICE_ID_INVALID (0x04)
#define CHIP_REVISION_ID_INVALID (0x08)
#define CHIP_REVISION_RANGE_INVALID (0x10)
#define SUB_SYSTEM_ID_INVALID (0x20)

// ---------------------------------------------------------------------------------------------
// Firmware images (fwImage points at the image header; imageSize is the buffer's size).

// The header's FWVersion word; 0 when the buffer is shorter than the header.
U32 GetFWVersion(const U8* fwImage, U32 imageSize);
// The header's ProductID; 0 when the buffer is shorter than the header.
U16 GetProdId(const U8* fwImage, U32 imageSize);
// TRUE when the buffer holds a whole header with all four signatures.
BOOLEAN FirmwareHeaderSignaturesValid(const U8* fwImage, U32 imageSize);
// Sum of (fileSize + 3) / 4 little-endian words with wrap-around; bytes missing from the last
// word count as 0. 0 means the image is valid.
U32 FirmwareChecksum(const U8* fileData, U32 fileSize);
// Device-ID family rule: FwDeviceID from the image, HwDeviceId the controller's.
BOOLEAN DeviceIdMatch(U16 FwDeviceID, U16 HwDeviceId);
// Finds an extended image by type (NVDATA honours gNVDATAImageNumber). On success *fwExtImage is
// its header and, when fwExtImageSize is not null, *fwExtImageSize its ImageSize as stored: only
// the header is known to lie inside the buffer, so a caller that copies the image bounds it.
// Links may point forwards or backwards; only headers that lie wholly inside the buffer are
// visited, each once: a link that leaves the buffer, or returns to a header already visited (a
// chain that loops), ends the walk.
BOOLEAN GetFirmwareExtendedImage(const U8* fwImage, U32 imageSize, const U8** fwExtImage,
                                 U32* fwExtImageSize, U8 extImageType);
// The same walk one header at a time: ExtChainStart checks the header signatures and the first
// link; each ExtChainNext returns the next header of extImageType in chain order (null at the
// end). The selector is not consulted.
typedef struct _EXT_CHAIN_CURSOR {
  U32 first;    // offset of the first extended header
  U32 offset;   // offset of the next header to visit, 0 at the end
  U32 visited;  // headers visited so far
  U32 limit;    // distinct headers of the chain, once a link back has been met
  BOOLEAN limitKnown;
} EXT_CHAIN_CURSOR;
BOOLEAN ExtChainStart(const U8* fwImage, U32 imageSize, EXT_CHAIN_CURSOR* cursor);
const U8* ExtChainNext(const U8* fwImage, U32 imageSize, EXT_CHAIN_CURSOR* cursor, U8 extImageType);
// Supported-devices check against the selected controller (prints its own errors).
BOOLEAN DoesImageMatchController(const U8* fwImage, U32 imageSize);
// IT/IR product match of the file image against the image in the controller's flash.
BOOLEAN CheckFirmwareProductMatch(const U8* fwImageFile, U32 fileSize, const U8* fwImageFlash,
                                  U32 flashSize);
// The whole firmware validation against the controller pciHandle; status and logInfo receive the
// IOC status and log info of the controller requests it makes (0 when none). Starts from the first
// NVDATA image of the file whatever gNVDATAImageNumber held, and leaves it 0.
BOOLEAN ValidateFirmware(const U8* fwImageFile, U32 imageSize, U32 pciHandle, BOOLEAN hostBoot,
                         U16* status, U32* logInfo);
// The NVDATA image whose product-ID record fits the selected controller (listing). Leaves
// gNVDATAImageNumber designating the image returned (after FALSE: the position after the last
// NVDATA image). A record with the wildcard PCI vendor is passed over. For any other type only the
// first image of that type is examined. fwExtImageSize is not filled.
BOOLEAN GetValidFirmwareExtendedImage(const U8* fwImage, U32 imageSize, const U8** fwExtImage,
                                      U32* fwExtImageSize, U8 extImageType);

// NVDATA pieces of an NVDATA extended image found by the look-ups above (extImage is its header,
// inside the image of imageSize bytes at fwImage). Null when the piece does not lie wholly inside.
const U8* GetNvdataDirHeader(const U8* fwImage, U32 imageSize, const U8* extImage);
const U8* GetNvdataProdId(const U8* fwImage, U32 imageSize, const U8* extImage);

// NVDATA compatibility of the file image with the selected controller and, when fwImageFlash is
// not null, with the NVDATA version of the controller's current image. Leaves gNVDATAImageNumber 0.
BOOLEAN CheckNVDATACompatibility(const U8* fwImageFile, U32 fileSize, const U8* fwImageFlash,
                                 U32 flashSize);

// ---------------------------------------------------------------------------------------------
// Boot images (a chain of PCI expansion-ROM images; image is the chain start, bufferSize its size).

// Validates the image at *checkImage and, when it passes, stores the selected controller's PCI
// device ID in its first image. pciHandle, status, logInfo and alternateBios are not used.
BOOLEAN ValidateBios(U8** checkImage, U32 imageSize, U32 pciHandle, U16* status, U32* logInfo,
                     BOOLEAN alternateBios);
// 8-bit sum of all bytes (0 means valid); prints its verdict.
U8 BIOSChecksum(const U8* fileData, U32 fileSize);
// Sets the image's last byte to 0 and returns the byte that, stored there, makes the 8-bit sum of
// the image 0. An empty image is left alone and gives 0.
U8 CalcBootServiceChecksum(U8* image, U32 imageSize);
// Core image by request code (a code type, X86_CODE_TYPE_ALT for the second x86 image): its offset
// from the chain start and its length. FALSE when absent or when it does not lie inside the buffer.
BOOLEAN GetCoreImage(const U8* image, U32 bufferSize, U32* imageOffset, U32* imageSize,
                     U8 coreType);
// Application image by class and application type: its offset and ImageSize, looked for below
// imageSizeMax (the buffer's size). FALSE when absent or when it does not lie inside the buffer.
BOOLEAN GetExtendedImage(const U8* image, U32 imageSizeMax, U32* imageOffset, U32* imageSize,
                         U8 extClass, U16 extType);
// The version of the first image of the requested kind (a code type, X86_CODE_TYPE_ALT or
// FIRST_BIOS_IMAGE), Major in the top byte; BIOS_VERSION_NONE when none was found.
U32 GetBiosVersion(const U8* image, U32 bufferSize, U8 findCodeType);
// FCODE version of one FCODE image of len bytes from its what-string text; 0 when the image holds
// no complete version text.
U32 GetFcodeVersion(const U8* fcodeImage, U32 len);
// Records biosVersion in BIOS page 3 (read, set BiosVersion, write back).
BOOLEAN UpdateBIOSVersion(U32 pciHandle, U32 biosVersion);
