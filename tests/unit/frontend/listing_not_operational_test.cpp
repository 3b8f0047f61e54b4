// The listings on an adapter whose controller is not operational: its row ends after the first
// columns with the not-operational line, the other adapters are still listed and the command
// succeeds. On this platform only a handle missing from the IOC state table is not operational,
// so the table is set by the test. (No controller answers in a unit test: the operational
// adapter's exchanges fail, which its columns show.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture.h"

namespace {

const std::string kSelected1 = "\tAdapter Selected is a Zandri SAS: Darro_2(C1)   \n\n";
const std::string kNotOperational = "\tController not Operational, Update Firmware!\n";
const std::string kUploadFailed = "\tERROR: Failed to Upload Image!\n";
const std::string kFinished = "\tFinished Processing Commands Successfully.\n\tExiting Tamsel.\n";

TEST(ListingNotOperational, RowEndsWithTheLineAndTheOthersAreListed) {
  std::vector<TestAdapter> fleet = DefaultAdapters();
  fleet[0].inIocTable = false;
  SetUpPlatform(fleet);
  RunResult r = RunFrontEnd({"-c", "1", "-listall", "-listallboards"});
  EXPECT_TRUE(r.result);
  EXPECT_EQ(r.out,
            kSelected1 +
                "Num   Ctlr            FW Ver        NVDATA        x86-BIOS         PCI Addr\n" +
                std::string(76, '-') + "\n\n" + "0  Mosk(B1)       " + kNotOperational +
                "1  Darro_2(C1)    " + kUploadFailed + " -----------    -----------    " +
                kUploadFailed + " -----------     00:84:00:00\n" + "\n" +
                " Num   Ctlr       Board Name   Serial Number        \n" + std::string(52, '-') +
                "\n\n" + " 0  Mosk(B1)       " + kNotOperational +
                " 1  Darro_2(C1)     -------------    N/A \n" + "\n" + kFinished);
}

TEST(ListingNotOperational, HpLayoutRowsToo) {
  // One adapter of the HP subsystem vendor: every row uses the HP layout. The board name is
  // read before the operational check in "-listall" and after it in "-listallboards".
  std::vector<TestAdapter> fleet = DefaultAdapters();
  fleet[0].inIocTable = false;
  fleet[1].ssvID = 0x1590;
  SetUpPlatform(fleet);
  RunResult r = RunFrontEnd({"-c", "1", "-listall", "-listallboards"});
  EXPECT_TRUE(r.result);
  EXPECT_EQ(r.out, kSelected1 + "Num   Board Name        FW Ver        NVDATA        x86-BIOS\n" +
                       std::string(65, '-') + "\n\n" + "0   -----------     " + kNotOperational +
                       "1   -----------     " + kUploadFailed + " -----------    -----------    " +
                       kUploadFailed + " -----------    \n" + "\n" +
                       " Num   Board Name   Serial Number        \n" + std::string(41, '-') +
                       "\n\n" + " 0  " + kNotOperational + " 1   -------------    N/A \n" + "\n" +
                       kFinished);
}

}  // namespace
