// Adapter selection, chip names, PCI address and subsystem ID texts, the operational check.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "capture.h"
#include "manager/adapters.h"
#include "manager/output.h"
#include "manager/resmngr.h"
#include "pal/linux/linuxpal_files.h"
#include "pal/linux/linuxpal_ioc.h"

namespace {

const std::string kSelected0 = "\tAdapter Selected is a Zandri SAS: Mosk(B1)      \n\n";
const std::string kSelected1 = "\tAdapter Selected is a Zandri SAS: Darro_2(C1)   \n\n";
const std::string kFinished = "\tFinished Processing Commands Successfully.\n\tExiting Tamsel.\n";
const std::string kUnable = "\tUnable to Process Commands.\n\tExiting Tamsel.\n";
const std::string kStopped = "\tDue to error remaining commands will not be executed.\n" + kUnable;
const std::string kQuestion =
    "\tController is not operational. A firmware download is required.\n"
    "Enter firmware file name or quit to exit: ";

TEST(ChipName, FamilyRevisionAndPadding) {
  struct Case {
    U16 device;
    U8 rev;
    const char* name;
  } cases[] = {
      {0x0072, 3, "Mosk(B2)      "},
      {0x0072, 2, "Mosk(B1)      "},
      {0x0072, 4, "Mosk(Rev 4)"},
      {0x0081, 3, "Darro_2(C1)   "},
      {0x0081, 6, "Darro_2(E0)   "},
      {0x0081, 7, "Darro_2(Rev 7)"},
      {0x0070, 0, "Pirel(A0)     "},
      {0x0074, 5, "Tavin_1(B4)   "},
      {0x0064, 2, "Quell_1(B1)   "},
      {0x006E, 3, "Soven_3(B2)   "},
      {0x0087, 255, "Soven_2(Rev 255)"},
      {0x1234, 0, ""},
      {0x0000, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(ChipNameFor(c.device, c.rev), c.name) << std::hex << c.device << " " << +c.rev;
  }
}

TEST(PciAddressText, TheTwoFormsAndWhatIsRefused) {
  struct Case {
    const char* text;
    bool ok;
    U16 seg;
    U8 bus, dev;
    U16 func;
  } cases[] = {
      {"3:0:0", true, 0, 3, 0, 0},
      {"03:00:00", true, 0, 3, 0, 0},
      {"0:3:0:0", true, 0, 3, 0, 0},
      {"1:3:0:0", true, 1, 3, 0, 0},
      {"84:1f:7", true, 0, 0x84, 0x1f, 7},
      {"a:B:1a", true, 0, 0xa, 0xb, 0xa},
      {"0:3:0:0001", true, 0, 3, 0, 1},
      {"3:0", false, 0, 0, 0, 0},
      {"3", false, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0},
      {"123:0:0", false, 0, 0, 0, 0},
      {"3:0:123", false, 0, 0, 0, 0},
      {"0:3:0:12345", false, 0, 0, 0, 0},
      {"3::0", false, 0, 0, 0, 0},
      {"3:0:0:", false, 0, 0, 0, 0},
      {"g:0:0", false, 0, 0, 0, 0},
      {"0:0:0:0:0", false, 0, 0, 0, 0},
      {"3:0:0 ", false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    U16 seg = 0xFFFF, func = 0xFFFF;
    U8 bus = 0xFF, dev = 0xFF;
    EXPECT_EQ(ParsePciAddress(c.text, &seg, &bus, &dev, &func), c.ok ? TRUE : FALSE) << c.text;
    if (c.ok) {
      EXPECT_EQ(seg, c.seg) << c.text;
      EXPECT_EQ(bus, c.bus) << c.text;
      EXPECT_EQ(dev, c.dev) << c.text;
      EXPECT_EQ(func, c.func) << c.text;
    }
  }
}

TEST(SsidText, ValuesAndMessages) {
  struct Case {
    const char* text;
    bool ok;
    U16 ssvid, ssdid;
    const char* out;
  } cases[] = {
      {"1000:3020", true, 0x1000, 0x3020, ""},
      {"abcd:EF01", true, 0xabcd, 0xef01, ""},
      {"3020", true, 0xFFFF, 0x3020, ""},
      {"100:3020", false, 0, 0, "\tIllegal SSVID value found (1000)\n"},
      {"12345:3020", false, 0, 0, "\tIllegal SSVID value found (1235)\n"},
      {":3020", false, 0, 0, "\tIllegal SSVID value found (0000)\n"},
      {"1000:302", false, 0, 0, "\tIllegal SSDID value found (3020)\n"},
      {"1000:", false, 0, 0, "\tIllegal SSDID value found (0000)\n"},
      {"1000:30201", false, 0, 0, "\tIllegal SSDID value found (3021)\n"},
      {"10x0:3020", false, 0, 0, "\tIllegal Character \"x\" found in command line\n"},
      {"1000:3020:", false, 0, 0, "\tIllegal Character \":\" found in command line\n"},
      {"", false, 0, 0, "\tIllegal SSDID value found (0000)\n"},
  };
  for (const Case& c : cases) {
    U16 ssvid = 0, ssdid = 0;
    BOOLEAN ok = FALSE;
    std::string out = CaptureStdout([&] { ok = ParseSsidText(c.text, &ssvid, &ssdid); });
    EXPECT_EQ(ok, c.ok ? TRUE : FALSE) << c.text;
    EXPECT_EQ(out, c.out) << c.text;
    if (c.ok) {
      EXPECT_EQ(ssvid, c.ssvid) << c.text;
      EXPECT_EQ(ssdid, c.ssdid) << c.text;
    }
  }
}

class Selection : public testing::Test {
 protected:
  void SetUp() override {
    std::vector<TestAdapter> fleet = DefaultAdapters();
    fleet.push_back({0x01000003, 0x0087, 1, 0x1000, 0x30a0, 0x05, 0x1f, 0x2, true});
    SetUpPlatform(fleet);
  }
  void TearDown() override { InitManager(); }
};

TEST_F(Selection, ChooseByPciAddress) {
  struct Case {
    const char* text;
    bool ok;
    std::string selected;
  } cases[] = {
      {"3:0:0", true, kSelected0},
      {"03:00:00", true, kSelected0},
      {"0:3:0:0", true, kSelected0},
      {"84:0:0", true, kSelected1},
      {"5:1f:2", true, "\tAdapter Selected is a Zandri SAS: Soven_2(B0)   \n\n"},
      {"0:5:1f:0002", true, "\tAdapter Selected is a Zandri SAS: Soven_2(B0)   \n\n"},
      {"1:3:0:0", false, ""},
      {"3:0:1", false, ""},
      {"3:1:0", false, ""},
  };
  for (const Case& c : cases) {
    RunResult r = RunFrontEnd({"-cpci", c.text});
    EXPECT_EQ(r.result, c.ok ? TRUE : FALSE) << c.text;
    EXPECT_EQ(r.out, c.selected + (c.ok ? kFinished : kStopped)) << c.text;
  }
}

TEST_F(Selection, ChooseByNumberOnlyTheNumberTyped) {
  struct Case {
    const char* text;
    bool ok;
    std::string selected;
  } cases[] = {
      {"1", true, kSelected1},
      {"0x1", true, kSelected1},
      {"000000001", true, kSelected1},  // nine digits with leading zeros
      {"0x0000000", true, kSelected0},
      {"0x00000001", true, kSelected1},  // "0x" and eight digits: still the number 1
      {"0x0000001", true, kSelected1},   // and with seven digits
      {"0000000000000001", true, kSelected1},
      {"100000001", false, ""},  // 0x100000001 is no adapter number, not adapter 1
      {"100000000", false, ""},  // nor is 0x100000000 adapter 0
      {"0x100000000", false, ""},
      {"3", false, ""},
  };
  for (const Case& c : cases) {
    RunResult r = RunFrontEnd({"-c", c.text});
    EXPECT_EQ(r.result, c.ok ? TRUE : FALSE) << c.text;
    EXPECT_EQ(r.out, c.selected + (c.ok ? kFinished : kStopped)) << c.text;
  }
}

TEST_F(Selection, MalformedPciAddressSelectsNothingAndSaysWhy) {
  RunResult r = RunFrontEnd({"-cpci", "3:0:x"});
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.out, "\tERROR: Invalid PCI address 3:0:x: expected [segment:]bus:dev:func in hex\n" +
                       kStopped);
}

TEST_F(Selection, SubsystemMismatchPrintsBothPairs) {
  RunResult r = RunFrontEnd({"-o", "-c", "1", "-testssid", "1000:3020"});
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.out, "\tAdvanced Mode Set\n\n" + kSelected1 +
                       "\tFailed SSVID:SSDID check\n"
                       "\t\tSSVID to check: 1000 - SSVID found: 1000\n"
                       "\t\tSSDID to check: 3020 - SSDID found: 3050\n" +
                       kStopped);
}

TEST_F(Selection, AttachmentFollowsTheSelection) {
  InitManager();
  EXPECT_TRUE(ConnectDisconnectController(0));
  EXPECT_TRUE(ConnectDisconnectController(0x01000001));
  EXPECT_TRUE(ConnectDisconnectController(0x01000001));
  EXPECT_TRUE(ConnectDisconnectController(0));
}

TEST_F(Selection, DeviceAndSubsystemGetters) {
  U16 dev = 0, ssvid = 0, ssid = 0;
  U8 rev = 0;
  InitManager();
  ClearAdapterList();
  EXPECT_FALSE(GetDeviceRevID(&dev, &rev));
  SetUpPlatform(DefaultAdapters());
  SetAdapterSelected(adapterList->next);
  ASSERT_TRUE(GetDeviceRevID(&dev, &rev));
  EXPECT_EQ(dev, 0x0081);
  EXPECT_EQ(rev, 3);
  ASSERT_TRUE(GetSubSysID(&ssvid, &ssid));
  EXPECT_EQ(ssvid, 0x1000);
  EXPECT_EQ(ssid, 0x3050);
  adapterList->next->ssID = 0;
  SetAdapterSelected(adapterList->next);
  EXPECT_FALSE(GetSubSysID(&ssvid, &ssid));
  EXPECT_STREQ(GetChipName(), "Darro_2(C1)   ");
  ClearAdapterList();
}

// The operational check, with the state the test puts into the platform's table.
class Operational : public testing::Test {
 protected:
  void SetUp() override {
    std::vector<TestAdapter> fleet = DefaultAdapters();
    fleet[0].inIocTable = false;  // no entry: reads as fault
    SetUpPlatform(fleet);
  }
  void TearDown() override { InitManager(); }
};

TEST_F(Operational, QuitAtTheQuestionFailsTheChoice) {
  RunResult r = RunFrontEnd({"-c", "0"}, "quit\n");
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.out,
            kSelected0 + kQuestion + "\tFirmware fault occurred. Fault code: 00\n" + kStopped);
}

TEST_F(Operational, EndOfInputAtTheQuestionEndsTheWait) {
  RunResult r = RunFrontEnd({"-c", "0"}, "");
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.out, kSelected0 + kQuestion + "\tERROR: Could not open file: :\n" +
                       "\tFirmware fault occurred. Fault code: 00\n" + kStopped);
}

TEST_F(Operational, SilentModeRefusesInsteadOfAsking) {
  RunResult r = RunFrontEnd({"-s", "-c", "0"}, "never read\n");
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.out, kSelected0 +
                       "\tERROR: Selected Adapter does not have valid firmware!\n"
                       "\tPlease run utility again and flash firmware.\n"
                       "\tFirmware fault occurred. Fault code: 00\n" +
                       kStopped);
}

TEST_F(Operational, PendingFlashIsTrustedWithoutAsking) {
  InitManager();
  ASSERT_EQ(CreateCommand(OP_CODE_FW_FLASH), ZANDRI_CRT_COMMAND_SUCCESS);
  SetAdapterSelected(adapterList);  // the adapter without a state entry
  SetStdin("never read\n");
  BOOLEAN ok = FALSE;
  std::string out = CaptureStdout([&] { ok = EnsureIOCOperational(TRUE); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(out, "");
  ClearAdapterList();
}

TEST_F(Operational, AnsweredFileBecomesTheNextFlashCommand) {
  std::string fw = WriteFile("fw.bin", "FWIMAGE");
  InitManager();
  ASSERT_EQ(CreateCommand(OP_CODE_CHOOSE_ADAP_NUM), ZANDRI_CRT_COMMAND_SUCCESS);
  COMMAND_NODE* executing = currentCommand;
  binaryOps = nullptr;  // taken for execution
  runContext.command = executing;
  SetAdapterSelected(adapterList);
  SetStdin(fw + "\n");
  BOOLEAN ok = FALSE;
  std::string out = CaptureStdout([&] { ok = EnsureIOCOperational(TRUE); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(out, kQuestion);
  EXPECT_EQ(currentCommand, executing);  // the command being executed stays current
  EXPECT_EQ(CurrentRun().command, executing);
  EXPECT_EQ(executing->fileOne, INVALID_FILE);  // the file went to the new command
  ASSERT_NE(tertiaryOps, nullptr);
  EXPECT_EQ(tertiaryOps->opcode, OP_CODE_FW_FLASH);
  EXPECT_NE(tertiaryOps->fileOne, INVALID_FILE);
  EXPECT_EQ(tertiaryOps->fileOneSize, 7u);
  ASSERT_NE(tertiaryOps->fileOneBuf, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(tertiaryOps->fileOneBuf), 7), "FWIMAGE");
  FileClose(tertiaryOps->fileOne);
  ClearAdapterList();
}

TEST_F(Operational, AnsweredFileFromTheFrontEnd) {
  std::string fw = WriteFile("fw.bin", "FW");
  RunResult r = RunFrontEnd({"-c", "0"}, fw + "\n");
  // The choice succeeds; the queued flash then runs on the file given.
  EXPECT_EQ(r.out.substr(0, kSelected0.size() + kQuestion.size()), kSelected0 + kQuestion);
  EXPECT_EQ(r.out.find("Could not open file"), std::string::npos) << r.out;
}

TEST_F(Operational, UnopenableAnswerFailsTheChoice) {
  RunResult r = RunFrontEnd({"-c", "0"}, "/nonexistent/fw.bin\n");
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.out, kSelected0 + kQuestion + "\tERROR: Could not open file: /nonexistent/fw.bin:\n" +
                       "\tFirmware fault occurred. Fault code: 00\n" + kStopped);
}

// An answer that opens but cannot be read (a process's own memory, unmapped at offset 0) fails
// the choice like one that cannot be opened, and the file it opened is closed again.
TEST_F(Operational, UnreadableAnswerFailsTheChoiceAndClosesTheFile) {
  auto openDescriptors = [] {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
      ++n;
    return n;
  };
  const size_t before = openDescriptors();
  RunResult r = RunFrontEnd({"-c", "0"}, "/proc/self/mem\n");
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.out, kSelected0 + kQuestion + "\tERROR: Could not read file: /proc/self/mem:\n" +
                       "\tFirmware fault occurred. Fault code: 00\n" + kStopped);
  EXPECT_EQ(openDescriptors(), before);
}

TEST_F(Operational, ReadyControllerIsInitialisedWithoutAsking) {
  ASSERT_TRUE(PalSetIocState(0x01000002, TESK2_IOC_STATE_READY));
  RunResult r = RunFrontEnd({"-debug", "-c", "1"});
  EXPECT_TRUE(r.result);
  EXPECT_EQ(r.out, kSelected1 + "\tChip status 10000000:\n\n" + kFinished);
  EXPECT_EQ(GetIOCState(0x01000002), static_cast<U32>(TESK2_IOC_STATE_OPERATIONAL));
}

TEST_F(Operational, ManufacturerInitialisedControllerNeedsNoInit) {
  ASSERT_TRUE(PalSetIocState(0x01000002, TESK2_IOC_STATE_OPERATIONAL | 0x05000000));
  RunResult r = RunFrontEnd({"-c", "1"});
  EXPECT_TRUE(r.result);
  // SendIOCInit would have written plain operational.
  EXPECT_EQ(GetIOCState(0x01000002), static_cast<U32>(TESK2_IOC_STATE_OPERATIONAL | 0x05000000));
}

TEST_F(Operational, WithoutRequestNoQuestionIsAsked) {
  InitManager();
  SetAdapterSelected(adapterList);
  std::string out;
  BOOLEAN ok = TRUE;
  out = CaptureStdout([&] { ok = EnsureIOCOperational(FALSE); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(out, "");
  ClearAdapterList();
}

}  // namespace
