// For a test program whose tests each run again attached to a fresh default fleet (emurun.h):
// the test process reruns the current test under "tamsel-emu run" and returns; in that attached
// run the platform starts and the adapters are enumerated once, before the tests.
//
//   const testsupport::AttachedFleet kFleet{"MY_SUITE_ATTACHED"};
//   const auto* const kFleetEnv = testsupport::AddAttachedFleet(kFleet);
//   TEST(MySuite, Case) { RUN_ATTACHED(kFleet); ... the test's body, attached ... }
//
// The includer links the whole utility and defines TAMSEL_EMU_TOOL.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "emurun.h"
#include "init/getadapters.h"
#include "pal/linux/linuxpal.h"

namespace testsupport {

struct AttachedFleet {
  // The environment variable that marks the attached run, and the value the test process gives
  // it ("{tmp}" stands for the run's scratch folder).
  const char* variable;
  std::string value = "1";
  // Further options of "tamsel-emu run" (a transcript, say).
  std::vector<std::string> emuOptions = {};
  // More set-up in the attached run once the adapters are found.
  void (*afterStart)() = nullptr;

  // The variable's value in the attached run; nullptr in the test process.
  const char* attached() const { return std::getenv(variable); }
  void Rerun() const {
    RunCurrentTestAttached(TAMSEL_EMU_TOOL, {std::string(variable) + "=" + value}, emuOptions);
  }
};

class AttachedFleetEnvironment : public ::testing::Environment {
 public:
  explicit AttachedFleetEnvironment(const AttachedFleet& fleet) : fleet_(fleet) {}
  void SetUp() override {
    if (fleet_.attached() == nullptr) return;
    ASSERT_TRUE(PalInit());
    ASSERT_TRUE(GetAdapters());
    if (fleet_.afterStart != nullptr) fleet_.afterStart();
  }

 private:
  const AttachedFleet& fleet_;
};

inline const ::testing::Environment* AddAttachedFleet(const AttachedFleet& fleet) {
  return ::testing::AddGlobalTestEnvironment(new AttachedFleetEnvironment(fleet));
}

}  // namespace testsupport

// First line of a test body: in the test process, reruns the test attached and returns.
#define RUN_ATTACHED(fleet)  \
  if (!(fleet).attached()) { \
    (fleet).Rerun();         \
    return;                  \
  }
