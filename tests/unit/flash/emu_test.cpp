// The flash sequence, the host boot and the boot image flash one level below the command line,
// against the emulated default fleet (adapter 0: a Mosk 0x0072 running IT firmware, boot region
// x86 + EFI + FCODE). The paths the platform cannot reach from the command line (a controller in
// RESET or FAULT, the host boot, the NVSRAM line, the host-boot budget) are reached by setting
// the IOC state table and the budget here.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "attached_fleet.h"
#include "image.h"
#include "init/getadapters.h"
#include "init/tamselmain.h"
#include "manager/adapters.h"
#include "manager/flashall.h"
#include "manager/resmngr.h"
#include "output_capture.h"
#include "pal/linux/linuxpal_files.h"
#include "pal/linux/linuxpal_ioc.h"
#include "pal/linux/linuxpal_memory.h"
#include "pal/linux/linuxpal_output.h"
#include "pal/linux/linuxpal_wrap.h"
#include "primitiv/runcontext.h"
#include "primitiv/flash.h"
#include "primitiv/flashboot.h"
#include "tesk2/tesk2_cnfg.h"
#include "tesk2/tesk2_fw.h"
#include "tesk2/tesk2_image.h"

namespace img = tamsel::image;

namespace {

// Each test runs itself again, filtered to itself, under "tamsel-emu run" on a fresh default
// fleet; that attached run does the work, so no test sees another's changes.
const testsupport::AttachedFleet kFleet{"FLASH_EMU_ATTACHED"};
const auto* const kFleetEnv = testsupport::AddAttachedFleet(kFleet);

bool Attached() {
  return kFleet.attached() != nullptr;
}

// The running command, as the manager hands it to the handlers: its first file, read whole.
img::Bytes gCommandFile;
COMMAND_NODE gCommand{};
constexpr U32 kCommandFileHandle = 7;
void SetCommandFile(const img::Bytes& content) {
  gCommandFile = content;
  gCommand = COMMAND_NODE{};
  gCommand.fileOne = content.empty() ? INVALID_FILE : kCommandFileHandle;
  gCommand.fileOneSize = static_cast<U32>(gCommandFile.size());
  gCommand.fileOneBuf = gCommandFile.data();
  gCommand.fileTwo = gCommand.fileThree = INVALID_FILE;
}

std::vector<U8> Region(U32 handle, U8 type) {
  U8* data = nullptr;
  U32 length = 0;
  U16 status = 0;
  U32 logInfo = 0;
  if (!HandleFirmwareUpload(handle, type, &data, &length, 0, &status, &logInfo)) return {};
  std::vector<U8> bytes(data, data + length);
  MemFree(data);
  return bytes;
}

// The validation lines of the firmware image built below on a controller in RESET or FAULT (no
// image is uploaded from it, so there is no NVDATA version to compare).
const std::string kValidated =
    "\t\tFirmware Image has a Valid Checksum. \n\t\tFirmware Version 20.00.08.00\n"
    "\t\tFirmware Image compatible with Controller. \n\n"
    "\t\tValid NVDATA Image found. \n\t\tNVDATA Version 0b.00.0a.05 \n"
    "\t\tChecking for a compatible NVData image... \n\n"
    "\t\tNVDATA Device ID and Chip Revision match verified.\n"
    "\t\tValid Initialization Image verified.\n\t\tValid BootLoader Image verified.\n\n";
const std::string kDownloaded =
    "\t\tBeginning Firmware Download...\n\t\tFirmware Download Successful.\n\n";
const std::string kVerified = "\t\tVerifying Download...\n\n\t\tFirmware Flash Successful.\n\n";
const std::string kReset = "\t\tResetting Adapter...\n\t\tAdapter Successfully Reset.\n\n";
const std::string kNotSupported = "\t\tFirmware Host Boot is not Supported on this platform.\n\n";

class FlashEmuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Attached()) return;
    ASSERT_NE(adapterList, nullptr);
    SetRunContext(&runContext);
    runContext.switches = RUN_SWITCHES{};
    SetAdapterSelected(adapterList);
    handle_ = adapterList->adapterHandle;
    InitializeHostBootLimitData();
    outputFlags = OUTPUT_NORMAL;
    SetCommandFile({});
    runContext.command = &gCommand;
    img::FirmwareParams params;
    params.fwVersion = img::MakeVersion(20, 0, 8, 0);
    firmware_ = img::BuildFirmware(params);
  }
  void TearDown() override {
    if (!Attached()) return;
    runContext.command = nullptr;
    InitializeHostBootLimitData();
  }
  BOOLEAN Flash(std::string* out) {
    BOOLEAN ok = FALSE;
    status_ = 0xFFFF;
    logInfo_ = 0xFFFFFFFF;
    *out = testsupport::CaptureStdout([&] {
      ok = FlashFirmware(handle_, firmware_.data(), static_cast<U32>(firmware_.size()), &status_,
                         &logInfo_);
    });
    return ok;
  }
  U32 handle_ = 0;
  img::Bytes firmware_;
  U16 status_ = 0;
  U32 logInfo_ = 0;
};

// A controller in RESET or FAULT needs a host boot first, which this platform answers "not
// supported" (success with IOC status 1): the flash stops there, nothing is written, and the
// platform's status is not handed on as the controller's. The attempt counts in the budget.
TEST_F(FlashEmuTest, ControllerInResetOrFaultStopsAtTheHostBoot) {
  RUN_ATTACHED(kFleet);
  const std::vector<U8> before = Region(handle_, TESK2_FW_UPLOAD_ITYPE_FW_BACKUP);
  struct {
    const char* name;
    U32 state;
    std::string output;
  } cases[] = {
      {"reset", TESK2_IOC_STATE_RESET,
       kValidated + "\t\tChip is in RESET state. Attempting Host Boot...\n" + kNotSupported},
      {"fault", TESK2_IOC_STATE_FAULT | 0x0014,
       kValidated + "\t\tChip is in FAULT state. Attempting Host Boot...\n" + kNotSupported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InitializeHostBootLimitData();
    ASSERT_TRUE(PalSetIocState(handle_, c.state));
    std::string out;
    EXPECT_FALSE(Flash(&out));
    EXPECT_EQ(out, c.output);
    EXPECT_EQ(status_, 0);
    EXPECT_EQ(logInfo_, 0u);
    EXPECT_EQ(HostBootLimitGet(handle_), 1);
    EXPECT_EQ(Region(handle_, TESK2_FW_UPLOAD_ITYPE_FW_BACKUP), before);
    EXPECT_EQ(GetIOCState(handle_), c.state);
  }
}

TEST_F(FlashEmuTest, HostBootNotSupportedLeavesManufacturingPage2Alone) {
  RUN_ATTACHED(kFleet);
  // A persistent copy of manufacturing page 2 that differs from the current one in one byte.
  U8 page[256] = {};
  U8 version = 0;
  U16 length = 0;
  U16 status = 0;
  U32 logInfo = 0;
  ASSERT_TRUE(ConfigReadHeader(handle_, TESK2_CONFIG_PAGETYPE_MANUFACTURING, 2, &version, 0, 0,
                               &length, &status, &logInfo));
  ASSERT_GT(length, 8);
  ASSERT_LE(length, sizeof page);
  ASSERT_TRUE(ConfigReadPage(handle_, TESK2_CONFIG_PAGETYPE_MANUFACTURING, 2, version, 0, length,
                             TESK2_CONFIG_ACTION_PAGE_READ_CURRENT, page, 0, &status, &logInfo));
  std::vector<U8> current(page, page + length);
  page[length - 1] ^= 0x5A;
  ASSERT_TRUE(ConfigWritePageBounded(handle_, TESK2_CONFIG_ACTION_PAGE_WRITE_NVRAM, 0, page, length,
                                     &status, &logInfo));

  ASSERT_TRUE(PalSetIocState(handle_, TESK2_IOC_STATE_FAULT));
  std::string out;
  EXPECT_FALSE(Flash(&out));
  EXPECT_EQ(out,
            kValidated + "\t\tChip is in FAULT state. Attempting Host Boot...\n" + kNotSupported);
  // Without a host boot, manufacturing page 2 is neither compared nor rewritten.
  U8 persistent[256] = {};
  ASSERT_TRUE(ConfigReadPage(handle_, TESK2_CONFIG_PAGETYPE_MANUFACTURING, 2, version, 0, length,
                             TESK2_CONFIG_ACTION_PAGE_READ_NVRAM, persistent, 0, &status,
                             &logInfo));
  EXPECT_EQ(std::vector<U8>(persistent, persistent + length), std::vector<U8>(page, page + length));
  EXPECT_NE(std::vector<U8>(page, page + length), current);
}

TEST_F(FlashEmuTest, HostBootBudgetSpentWritesNothing) {
  RUN_ATTACHED(kFleet);
  const std::vector<U8> before = Region(handle_, TESK2_FW_UPLOAD_ITYPE_FW_BACKUP);
  struct {
    const char* name;
    U32 state;
    std::string output;
  } cases[] = {
      {"reset", TESK2_IOC_STATE_RESET,
       kValidated + "\t\tHost Boot limit reached, exiting !\n\n" +
           "\t\tERROR: Firmware Host Boot Failed!\n\n"},
      // A boot loader that found no NVSRAM says so before the failure line.
      {"fault without NVSRAM", TESK2_IOC_STATE_FAULT | 0x0014,
       kValidated + "\t\tHost Boot limit reached, exiting !\n\n" +
           "\t\tERROR: No NVSRAM Present! NVSRAM is Required for IR Firmware.\n" +
           "\t\tERROR: Firmware Host Boot Failed!\n\n"},
      {"other fault", TESK2_IOC_STATE_FAULT | 0x0015,
       kValidated + "\t\tHost Boot limit reached, exiting !\n\n" +
           "\t\tERROR: Firmware Host Boot Failed!\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InitializeHostBootLimitData();
    HostBootLimitInc(handle_);
    HostBootLimitInc(handle_);
    ASSERT_TRUE(PalSetIocState(handle_, c.state));
    std::string out;
    EXPECT_FALSE(Flash(&out));
    EXPECT_EQ(out, c.output);
    EXPECT_EQ(HostBootLimitGet(handle_), 2);
  }
  EXPECT_EQ(Region(handle_, TESK2_FW_UPLOAD_ITYPE_FW_BACKUP), before);
}

TEST_F(FlashEmuTest, HostBootFromTheCommandsFile) {
  RUN_ATTACHED(kFleet);
  ASSERT_TRUE(PalSetIocState(handle_, TESK2_IOC_STATE_RESET));
  // Each host boot is answered "not supported" and fails, but counts in the budget.
  const std::string booted = kValidated + "\t\tPerforming Host Boot...\n" + kNotSupported;
  const std::string spent = kValidated + "\t\tHost Boot limit reached, exiting !\n" +
                            "\t\tERROR: Firmware Host Boot Failed !\n\n";
  U16 status = 0;
  U32 logInfo = 0;
  BOOLEAN ok = TRUE;

  // No file: nothing is printed.
  EXPECT_EQ(testsupport::CaptureStdout([&] { ok = DoHostBoot(handle_, &status, &logInfo); }), "");
  EXPECT_FALSE(ok);

  SetCommandFile(firmware_);
  for (int boot = 1; boot <= 3; ++boot) {
    SCOPED_TRACE(boot);
    const std::string out =
        testsupport::CaptureStdout([&] { ok = DoHostBoot(handle_, &status, &logInfo); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, boot <= 2 ? booted : spent);
    EXPECT_EQ(HostBootLimitGet(handle_), boot <= 2 ? boot : 2);
  }
}

// Boot image files the region in flash cannot be merged with: nothing is uploaded or written.
TEST_F(FlashEmuTest, BootFileThatCannotBeMergedWritesNothing) {
  RUN_ATTACHED(kFleet);
  const std::vector<U8> before = Region(handle_, TESK2_FW_UPLOAD_ITYPE_BIOS_FLASH);
  ASSERT_FALSE(before.empty());
  const std::string validated =
      "\t\tValidating BIOS Image...\n\n\t\tBIOS Header Signature is Valid\n\n"
      "\t\tBIOS Image has a Valid Checksum. \n\n\t\tBIOS PCI Structure Signature Valid.\n\n"
      "\t\tBIOS Image Compatible with the SAS Controller.\n\n"
      "\t\tAttempting to Flash BIOS Image...\n\n";
  img::BootParams otherType;
  otherType.images = {img::BootCoreImage{.type = img::CodeType::PaRisc}};
  const img::BootSpoilAt zeroLength[] = {{img::BootSpoil::LengthZero, 0}};
  const img::BootSpoilAt pastEnd[] = {{img::BootSpoil::LengthPastEnd, 0}};
  struct {
    const char* name;
    img::Bytes file;
    std::string output;
  } cases[] = {
      {"code type 2", img::BuildBootImage(otherType),
       validated + "\t\tERROR: BIOS Image code type 02 is not x86, FCODE or EFI; not flashed.\n\n" +
           "\t\tFlash BIOS Image Failed!\n\n"},
      {"x86 image of length 0", img::BuildBootImage(img::BootParams{}, zeroLength),
       validated + "\t\tERROR: BIOS Image in file is incomplete; not flashed.\n\n" +
           "\t\tFlash BIOS Image Failed!\n\n"},
      {"x86 image past the end", img::BuildBootImage(img::BootParams{}, pastEnd),
       validated + "\t\tERROR: BIOS Image in file is incomplete; not flashed.\n\n" +
           "\t\tFlash BIOS Image Failed!\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetCommandFile(c.file);
    U16 status = 0;
    U32 logInfo = 0;
    BOOLEAN ok = TRUE;
    EXPECT_EQ(testsupport::CaptureStdout([&] { ok = FlashNormalBios(handle_, &status, &logInfo); }),
              "\tExecuting Operation: Flash BIOS Image\n\n" + c.output);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Region(handle_, TESK2_FW_UPLOAD_ITYPE_BIOS_FLASH), before);
  }
}

// "-biosall" over an adapter whose controller is not operational (on this platform: one the IOC
// state table holds in FAULT): the adapter is offered the firmware question, passed over with the
// skip line and nothing is written to it; the next adapter is still flashed, and the command
// fails, since not every adapter got the image.
TEST_F(FlashEmuTest, BiosAllPassesOverAnAdapterThatIsNotOperational) {
  RUN_ATTACHED(kFleet);
  ASSERT_NE(adapterList->next, nullptr);
  const U32 first = adapterList->adapterHandle;
  const U32 second = adapterList->next->adapterHandle;
  const std::vector<U8> firstBefore = Region(first, TESK2_FW_UPLOAD_ITYPE_BIOS_FLASH);
  const std::vector<U8> secondBefore = Region(second, TESK2_FW_UPLOAD_ITYPE_BIOS_FLASH);
  ASSERT_FALSE(firstBefore.empty());
  img::BootParams newer;
  newer.images = {img::BootCoreImage{
      .type = img::CodeType::X86, .version = img::MakeVersion(7, 22, 0, 0), .deviceId = 0x0081}};
  SetCommandFile(img::BuildBootImage(newer));
  ASSERT_TRUE(PalSetIocState(first, TESK2_IOC_STATE_FAULT | 0x0014));

  U16 status = 0;
  U32 logInfo = 0;
  BOOLEAN ok = TRUE;
  std::string out;
  {
    testsupport::StdinFeed answer("quit\n");
    out = testsupport::CaptureStdout([&] { ok = FlashBiosAllAdapters(0, &status, &logInfo); });
  }
  EXPECT_FALSE(ok);
  const std::string skipped =
      "\tController is not operational. A firmware download is required.\nEnter firmware file "
      "name or quit to exit: "
      "\n\tAttempting to flash Boot Service to Zandri SAS Mosk(B1)      :\n\n"
      "\n\tSkipping Controller Zandri SAS Mosk(B1)       it is not operational!\n\n";
  EXPECT_EQ(out.substr(0, skipped.size()), skipped) << out;
  const std::string flashed =
      "\n\tAttempting to flash Boot Service to Zandri SAS Darro_2(C1)   :\n\n"
      "\t\tValidating BIOS Image...\n\n";
  EXPECT_EQ(out.compare(skipped.size(), flashed.size(), flashed), 0) << out;
  EXPECT_NE(out.find("\t\tFlash BIOS Image Successful.\n\n"), std::string::npos) << out;
  // Nothing reached the skipped adapter; the other one holds the new image.
  EXPECT_EQ(Region(first, TESK2_FW_UPLOAD_ITYPE_BIOS_FLASH), firstBefore);
  const std::vector<U8> secondAfter = Region(second, TESK2_FW_UPLOAD_ITYPE_BIOS_FLASH);
  EXPECT_NE(secondAfter, secondBefore);
  EXPECT_EQ(std::vector<U8>(secondAfter.begin(), secondAfter.begin() + gCommandFile.size()),
            std::vector<U8>(gCommandFile.begin(), gCommandFile.end()));
  PalSetIocState(first, TESK2_IOC_STATE_OPERATIONAL);
}

// A region in flash whose chain has a zero length or runs past its end: the walks stop there, the
// pieces behind it are absent, and the file's image is written on its own.
TEST_F(FlashEmuTest, BrokenChainInFlashEndsTheLookUps) {
  RUN_ATTACHED(kFleet);
  img::BootParams old;
  old.images = {
      img::BootCoreImage{.type = img::CodeType::X86},
      img::BootCoreImage{.type = img::CodeType::Efi, .version = img::MakeVersion(7, 2, 0, 1)}};
  img::BootParams efiOnly;
  efiOnly.images = {
      img::BootCoreImage{.type = img::CodeType::Efi, .version = img::MakeVersion(7, 5, 0, 0)}};
  const img::Bytes efiFile = img::BuildBootImage(efiOnly);
  for (img::BootSpoil spoil : {img::BootSpoil::LengthZero, img::BootSpoil::LengthPastEnd}) {
    SCOPED_TRACE(static_cast<int>(spoil));
    const img::BootSpoilAt at[] = {{spoil, 0}};
    const img::Bytes broken = img::BuildBootImage(old, at);
    U16 status = 0;
    U32 logInfo = 0;
    ASSERT_TRUE(SendFirmwareDownload(handle_, TESK2_FW_DOWNLOAD_ITYPE_BIOS, broken.data(),
                                     static_cast<U32>(broken.size()), 0, TRUE, &status, &logInfo));
    SetCommandFile(efiFile);
    BOOLEAN ok = FALSE;
    testsupport::CaptureStdout([&] { ok = FlashNormalBios(handle_, &status, &logInfo); });
    EXPECT_TRUE(ok);
    // Only the file's EFI driver, now the last core image (it was already), with its sum 0.
    const std::vector<U8> region = Region(handle_, TESK2_FW_UPLOAD_ITYPE_BIOS_FLASH);
    ASSERT_EQ(region.size(), efiFile.size());
    U8 sum = 0;
    for (U8 b : region)
      sum = static_cast<U8>(sum + b);
    EXPECT_EQ(sum, 0);
    const U32 pci = FwLoad16(region.data() + offsetof(TESK2_PCI_ROM_HEADER, PciStructOffset));
    EXPECT_EQ(region[pci + offsetof(TESK2_PCI_DATA_STRUCT, CodeType)],
              TESK2_PCI_STRUCT_CD_TYPE_EFI);
    EXPECT_EQ(region[pci + offsetof(TESK2_PCI_DATA_STRUCT, Indicator)],
              TESK2_PCI_STRUCT_IND_LAST_IMAGE);
  }
}

}  // namespace
