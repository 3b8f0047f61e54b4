// Test helper for tests that run this very program attached to the adapter emulator: the test
// makes a fresh default fleet and reruns itself, filtered to the current test, under
// "tamsel-emu run", which attaches the preload object; the attached run does the real work.
//
//   if (std::getenv("MY_SUITE_ATTACHED") == nullptr) {
//     testsupport::RunCurrentTestAttached(TAMSEL_EMU_TOOL, {"MY_SUITE_ATTACHED=1"});
//     return;
//   }
//   ... the test's body, attached ...
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// In a scratch folder: "EMU init STATE", then "EMU run STATE [emuOptions...] -- SELF
// --gtest_filter=SUITE.NAME" with the environment entries env added. "{tmp}" in env and
// emuOptions stands for the scratch folder (for a transcript file). A failure of either step is
// a test failure that shows the step's output.
void RunCurrentTestAttached(const std::string& emuTool, const std::vector<std::string>& env,
                            const std::vector<std::string>& emuOptions = {});

}  // namespace testsupport
