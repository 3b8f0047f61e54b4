// The one routine that hands a library call's result to the caller's outputs and judges it.
#include <gtest/gtest.h>

#include <vector>

#include "pal/linux/linuxpal_report.h"
#include "pal/linux/linuxpal_result.h"

namespace {

std::vector<PAL_RESULT> gNoted;

TEST(PalSetOutputs, OutputsVerdictAndTheReportsCopy) {
  constexpr U32 kIoctlError = 52;  // the library's ZANDRI_STATUS_IOCTL_ERROR
  const struct {
    const char* what;
    PAL_RESULT result;
    U16 status;  // the outputs afterwards
    U32 logInfo;
    BOOLEAN ok;
  } cases[] = {
      {"no exchange: zeroes", PAL_NO_EXCHANGE, 0, 0, TRUE},
      {"the controller's status 0 with log info", {0, 0, 0x1234, 0}, 0, 0x1234, TRUE},
      {"the controller refused", {0, 0x0022, 0x00010203, 0}, 0x0022, 0x00010203, FALSE},
      // A failed library call decided the result: the outputs carry nothing of its exchange.
      {"the library failed", {kIoctlError, 0x0022, 7, 5}, 0, 0, FALSE},
  };
  PalSetExchangeFailureSink([](const PAL_RESULT& r) { gNoted.push_back(r); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gNoted.clear();
    U16 status = 0xEEEE;
    U32 logInfo = 0xEEEEEEEE;
    EXPECT_EQ(PalSetOutputs(c.result, &status, &logInfo), c.ok);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(logInfo, c.logInfo);
    // A failure reaches the run report whole, the library's status and errno included.
    ASSERT_EQ(gNoted.size(), c.ok ? 0u : 1u);
    if (!c.ok) {
      EXPECT_EQ(gNoted[0].libraryStatus, c.result.libraryStatus);
      EXPECT_EQ(gNoted[0].iocStatus, c.result.iocStatus);
      EXPECT_EQ(gNoted[0].iocLogInfo, c.result.iocLogInfo);
      EXPECT_EQ(gNoted[0].error, c.result.error);
    }
    // Outputs the caller does not want may be null.
    EXPECT_EQ(PalSetOutputs(c.result, nullptr, nullptr), c.ok);
  }
  PalSetExchangeFailureSink(nullptr);
  EXPECT_STREQ(PalStatusName(kIoctlError), "ZANDRI_STATUS_IOCTL_ERROR");
}

}  // namespace
