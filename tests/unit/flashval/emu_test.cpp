// Validation against emulated controllers: the image now in a controller's flash is uploaded and
// its NVDATA version and product kind decide. The default fleet has a Mosk (0x0072, revision 2)
// running IT firmware and a Darro_2 (0x0081, revision 3) running IR firmware.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "attached_fleet.h"
#include "flashval_test_support.h"
#include "init/getadapters.h"
#include "manager/adapters.h"

#include "primitiv/pageops.h"
#include "tesk2/tesk2_cnfg.h"

namespace img = tamsel::image;
using namespace flashval_test;

namespace {

// Each test runs twice: the test process makes a fresh fleet and runs itself, filtered to that
// one test, under "tamsel-emu run" (which attaches the preload object); that attached run does
// the real work. So a test never sees another's changes and no state outlives it.
const testsupport::AttachedFleet kFleet{"FLASHVAL_EMU_ATTACHED"};
const auto* const kFleetEnv = testsupport::AddAttachedFleet(kFleet);

bool Attached() {
  return kFleet.attached() != nullptr;
}

const std::string kFail = "\t\tFirmware Image Validation Failed! \n\n";
const std::string kUpToNvdataCheck =
    "\t\tFirmware Image has a Valid Checksum. \n\t\tFirmware Version 20.00.07.00\n"
    "\t\tFirmware Image compatible with Controller. \n\n"
    "\t\tValid NVDATA Image found. \n\t\tNVDATA Version 0b.00.0a.05 \n"
    "\t\tChecking for a compatible NVData image... \n\n"
    "\t\tNVDATA Device ID and Chip Revision match verified.\n";
const std::string kTail =
    "\t\tValid Initialization Image verified.\n\t\tValid BootLoader Image verified.\n\n";

class FlashvalEmuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    if (!Attached()) return;
    ASSERT_NE(adapterList, nullptr);
    ASSERT_NE(adapterList->next, nullptr);
  }
  static ADAPTER_ENTRY* Select(U32 num) {
    ADAPTER_ENTRY* a = FindAdapterByNum(num);
    if (a != nullptr) SelectController(a->deviceID, a->revID, a->ssvID, a->ssID, a->adapterHandle);
    return a;
  }
};

img::FirmwareParams ForDevice(U16 device, U16 productId, std::optional<uint32_t> nvVersion = {}) {
  img::FirmwareParams p;
  p.productId = productId;
  p.devices = {{.deviceId = device}};
  p.nvdata = {img::NvdataParams{.version = nvVersion, .pciDeviceId = device}};
  return p;
}

TEST_F(FlashvalEmuTest, AgainstTheImageInFlash) {
  RUN_ATTACHED(kFleet);
  struct {
    const char* name;
    U32 adapter;
    img::FirmwareParams params;
    bool force;
    bool result;
    std::string output;
  } cases[] = {
      {"IT over IT, same NVDATA", 0, ForDevice(0x0072, img::kDefaultItProductId), false, true,
       kUpToNvdataCheck + "\t\tNVDATA Versions Compatible.\n" + kTail},
      {"IR over IT", 0, ForDevice(0x0072, img::kDefaultIrProductId), false, false,
       kUpToNvdataCheck + "\t\tNVDATA Versions Compatible.\n" + kTail +
           "\t\tERROR: Cannot Flash IR Firmware over IT Firmware!\n\n" + kFail},
      {"IT over IR", 1, ForDevice(0x0081, img::kDefaultItProductId), false, false,
       kUpToNvdataCheck + "\t\tNVDATA Versions Compatible.\n" + kTail +
           "\t\tERROR: Cannot Flash IT Firmware over IR Firmware!\n\n" + kFail},
      {"NVDATA downgrade refused", 0,
       ForDevice(0x0072, img::kDefaultItProductId, img::MakeVersion(0x0A, 0x07, 0, 1)), false,
       false,
       kUpToNvdataCheck +
           "\t\tERROR: Cannot downgrade NVDATA version 0b.00.0a.05 \n\t\t       to "
           "0a.07.00.01.\n\n" +
           kFail},
      {"NVDATA downgrade forced", 0,
       ForDevice(0x0072, img::kDefaultItProductId, img::MakeVersion(0x0A, 0x07, 0, 1)), true, true,
       kUpToNvdataCheck +
           "\t\tNVDATA will be downgraded from version 0b.00.0a.05 \n\t\t       to "
           "0a.07.00.01.\n\n" +
           kTail},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ADAPTER_ENTRY* adapter = Select(c.adapter);
    ASSERT_NE(adapter, nullptr);
    SetForce(c.force);
    img::Bytes image = img::BuildFirmware(c.params);
    U16 status = 0xFFFF;
    U32 logInfo = 0xFFFFFFFF;
    BOOLEAN ok = FALSE;
    std::string out = Capture([&] {
      ok = ValidateFirmware(image.data(), Size(image), adapter->adapterHandle, FALSE, &status,
                            &logInfo);
    });
    EXPECT_EQ(ok != FALSE, c.result);
    EXPECT_EQ(out, c.output);
    EXPECT_EQ(status, 0);
  }
}

TEST_F(FlashvalEmuTest, BiosVersionRecordedInBiosPage3) {
  RUN_ATTACHED(kFleet);
  ADAPTER_ENTRY* adapter = Select(0);
  ASSERT_NE(adapter, nullptr);
  ASSERT_TRUE(UpdateBIOSVersion(adapter->adapterHandle, 0x07150304));
  U8 page[sizeof(TESK2_CONFIG_PAGE_BIOS_3)] = {};
  U16 status = 0;
  U32 logInfo = 0;
  ASSERT_TRUE(readBiosPage3(adapter->adapterHandle, page, &status, &logInfo));
  EXPECT_EQ(FwLoad32(page + offsetof(TESK2_CONFIG_PAGE_BIOS_3, BiosVersion)), 0x07150304u);
}

}  // namespace
