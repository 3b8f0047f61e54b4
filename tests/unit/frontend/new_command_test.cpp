// A command that is not part of the utility, added as one row of the command list
// (new_command_row.h) and the handler below: its keyword, opcode, handler rows and help rows all
// come from that row, and the handler reads its run from the run context the manager sets.
#include <gtest/gtest.h>

#include <string>

#include "capture.h"
#include "intrfc/comline.h"
#include "manager/help.h"
#include "manager/optable.h"
#include "manager/reportcommands.h"
#include "manager/resmngr.h"
#include "pal/linux/linuxpal_output.h"
#include "pal/linux/linuxpal_result.h"
#include "primitiv/runcontext.h"
#include "util/jsonwriter.h"

namespace {

// What the handler was handed the last time it ran.
struct Handed {
  bool ran = false;
  U32 pciChip = 0;
  U32 opcode = 0;
  std::string text;
  RUN_ADAPTER adapter{};
  RUN_SWITCHES switches{};
  bool canEnsureOperational = false;
};
Handed gHanded;

}  // namespace

// The new command's handler.
BOOLEAN ProbeRun(U32 pciChip, U16* status, U32* logInfo) {
  const RUN_CONTEXT& run = CurrentRun();
  gHanded.ran = true;
  gHanded.pciChip = pciChip;
  gHanded.opcode = run.command != nullptr ? run.command->opcode : 0;
  gHanded.text = CommandString();
  gHanded.adapter = run.adapter;
  gHanded.switches = run.switches;
  gHanded.canEnsureOperational = run.ensureIOCOperational != nullptr;
  PrintMessage(OUTPUT_SILENT, "\tExecuting Operation: Probe Run\n\n\t\tText: %s\n\n",
               CommandString());
  PalSetOutputs(PAL_NO_EXCHANGE, status, logInfo);
  return TRUE;
}

namespace {

constexpr const char* kUsage =
    "\t-probe x:    Show what a command handler is handed\n\t             x = any text\n\n";
constexpr const char* kAdvanced = "\tAdvanced Mode Set\n\n";
constexpr const char* kDone = "\tFinished Processing Commands Successfully.\n\tExiting Tamsel.\n";

class NewCommand : public testing::Test {
 protected:
  void SetUp() override {
    SetUpPlatform(DefaultAdapters());
    gHanded = Handed{};
  }
  void TearDown() override { InitManager(); }
};

// The row alone gives the command its opcode, its keyword (after the utility's own, before the
// end row), its handler in the advanced table only, and its usage text as the last row of the
// help display: the utility's 50 keyword rows, 46 help rows and 48 texts each grow by one.
TEST_F(NewCommand, TheRowMakesEveryTableEntry) {
  EXPECT_EQ(OP_CODE_PROBE_RUN, 0x05000070u);
  EXPECT_EQ(OP_CODE_STR_MAP_ROWS, 51u);
  EXPECT_STREQ(OpCodeStrMap[OP_CODE_STR_MAP_ROWS - 2].opString, "-probe");
  EXPECT_STREQ(OpCodeStrMap[OP_CODE_STR_MAP_ROWS - 1].opString, "INVALID");
  EXPECT_EQ(LookupOpcode("-probe"), OP_CODE_PROBE_RUN);
  EXPECT_EQ(LookupArgClass(OP_CODE_PROBE_RUN), PARAM_ONE_STRING);

  EXPECT_TRUE(InHandlerTable(OP_CODE_PROBE_RUN, IN_ADVANCED));
  EXPECT_FALSE(InHandlerTable(OP_CODE_PROBE_RUN, IN_BASIC));

  EXPECT_EQ(HELP_DISPLAY_ROWS, 47u);
  EXPECT_EQ(HELP_STRING_COUNT, 49u);
  EXPECT_EQ(PROBE_RUN_HELP, 48u);
  EXPECT_EQ(PROBE_RUN_HELP_NUM_LINES, 3u);
  const HELP_DISPLAY_NODE& row = displayNodes[HELP_DISPLAY_ROWS - 1];
  EXPECT_EQ(row.opcode, OP_CODE_PROBE_RUN);
  EXPECT_EQ(row.helpStringIndex, PROBE_RUN_HELP);
  EXPECT_EQ(row.numLines, PROBE_RUN_HELP_NUM_LINES);
  EXPECT_TRUE(row.isAdvanced);
  EXPECT_EQ(displayNodes[HELP_DISPLAY_ROWS].helpStringIndex, END_OF_HELP);
  EXPECT_STREQ(GetHelpString(OP_CODE_PROBE_RUN), kUsage);

  // The run report's list of supported commands ends with it.
  JsonWriter w;
  w.BeginObject();
  WriteSupportedCommands(w);
  w.EndObject();
  const std::string tail =
      "    {\n"
      "      \"keyword\": \"-probe\",\n"
      "      \"opcode\": \"0x05000070\",\n"
      "      \"class\": \"OP_QUINARY\",\n"
      "      \"advanced\": true\n"
      "    }\n"
      "  ]\n"
      "}\n";
  ASSERT_GE(w.Text().size(), tail.size());
  EXPECT_EQ(w.Text().substr(w.Text().size() - tail.size()), tail) << w.Text();
}

// Run from the command line, the handler gets the selected adapter's handle and reads its text,
// the selected adapter and the switches from the run context; the context holds no command once
// the run is over.
TEST_F(NewCommand, TheHandlerReadsItsRunFromTheContext) {
  RunResult r = RunFrontEnd({"-o", "-noreset", "-c", "1", "-probe", "hello"});
  EXPECT_TRUE(r.result);
  EXPECT_EQ(r.out, std::string(kAdvanced) +
                       "\tAdapter Selected is a Zandri SAS: Darro_2(C1)   \n\n" +
                       "\tExecuting Operation: Probe Run\n\n\t\tText: hello\n\n" + kDone);
  ASSERT_TRUE(gHanded.ran);
  EXPECT_EQ(gHanded.pciChip, 0x01000002u);
  EXPECT_EQ(gHanded.opcode, OP_CODE_PROBE_RUN);
  EXPECT_EQ(gHanded.text, "hello");
  EXPECT_TRUE(gHanded.adapter.selected);
  EXPECT_EQ(gHanded.adapter.adapterNum, 1u);
  EXPECT_EQ(gHanded.adapter.adapterHandle, 0x01000002u);
  EXPECT_EQ(gHanded.adapter.deviceID, 0x0081);
  EXPECT_EQ(gHanded.adapter.revID, 3);
  EXPECT_EQ(gHanded.adapter.ssvID, 0x1000);
  EXPECT_EQ(gHanded.adapter.ssID, 0x3050);
  EXPECT_TRUE(gHanded.switches.gNoResetMode);
  EXPECT_FALSE(gHanded.switches.gForceMode);
  EXPECT_TRUE(gHanded.canEnsureOperational);
  EXPECT_EQ(CurrentRun().command, nullptr);

  // Without an adapter choice, adapter 0 is chosen for it as for any command of its class; the
  // switches of the earlier run are gone.
  gHanded = Handed{};
  r = RunFrontEnd({"-o", "-probe", "x"});
  EXPECT_TRUE(r.result);
  EXPECT_EQ(r.out, std::string(kAdvanced) +
                       "\tAdapter Selected is a Zandri SAS: Mosk(B1)      \n\n" +
                       "\tExecuting Operation: Probe Run\n\n\t\tText: x\n\n" + kDone);
  EXPECT_EQ(gHanded.pciChip, 0x01000001u);
  EXPECT_EQ(gHanded.adapter.adapterNum, 0u);
  EXPECT_FALSE(gHanded.switches.gNoResetMode);
}

// The command keeps the rules of its row: advanced mode only, one string argument whose absence
// shows its usage, and its usage in the advanced help listing only.
TEST_F(NewCommand, ItsRowDecidesModeArgumentsAndHelp) {
  RunResult r = RunFrontEnd({"-probe", "x"});
  EXPECT_FALSE(r.result);
  EXPECT_FALSE(gHanded.ran);
  EXPECT_EQ(r.out,
            "\tAdapter Selected is a Zandri SAS: Mosk(B1)      \n\n"
            "\tOperation not found: 05000070.\n\tUnable to Process Commands.\n"
            "\tExiting Tamsel.\n");

  r = RunFrontEnd({"-o", "-probe"});
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.out, std::string("\tERROR: Insufficient arguments specified\n"
                               "\tSyntax Error see Command Usage below:\n\n") +
                       kUsage + "\n\tExiting Program.\n");

  r = RunFrontEnd({"-o", "-h"});
  EXPECT_TRUE(r.result);
  const std::string help = r.out;
  ASSERT_GE(help.size(), std::string(kUsage).size() + std::string(kDone).size());
  EXPECT_EQ(help.substr(help.size() - std::string(kDone).size() - std::string(kUsage).size()),
            std::string(kUsage) + kDone);
  r = RunFrontEnd({"-h"});
  EXPECT_EQ(r.out.find("-probe"), std::string::npos);
}

}  // namespace
