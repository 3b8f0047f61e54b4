// Replaying tamsel itself against recordings that differ from its run by exactly one exchange at
// the end: one fewer recorded (the run's last request is not in it) or one more (the run ends
// before the recording does). Both fail with the replay's own status and say where; the
// recording of the same run replays cleanly.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "process.h"
#include "record/recording.h"
#include "tempdir.h"

namespace {

const std::string kTool = EMU_TOOL;
const std::string kTamsel = TAMSEL_BIN;

testsupport::ProcessResult RunTool(std::vector<std::string> argv) {
  testsupport::Process p(std::move(argv));
  p.env = {"ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
  p.inputFromNull = true;
  return testsupport::RunProcess(p);
}

void Write(const std::string& path, const emu::rec::Recording& r) {
  std::ofstream(path, std::ios::binary) << emu::rec::Serialize(r);
}

TEST(ReplayRun, OneExchangeMoreOrLessThanTheRunFails) {
  testsupport::TempDir tmp("emu-replay");
  const std::string state = tmp.Path("state");
  ASSERT_EQ(RunTool({kTool, "init", state}).status, 0);
  const std::vector<std::string> command = {kTamsel, "-listall"};
  const std::string rec = tmp.Path("run.rec");
  std::vector<std::string> argv = {kTool, "run", state, "--record", rec, "--"};
  argv.insert(argv.end(), command.begin(), command.end());
  const testsupport::ProcessResult recorded = RunTool(argv);
  ASSERT_EQ(recorded.status, 0) << recorded.Describe();

  emu::rec::Recording full;
  std::string error;
  ASSERT_TRUE(emu::rec::ReadRecording(rec, full, error)) << error;
  const size_t n = full.exchanges.size();
  ASSERT_GT(n, 2u);

  auto Replay = [&](const std::string& path) {
    std::vector<std::string> replay = {kTool, "replay", path, "--"};
    replay.insert(replay.end(), command.begin(), command.end());
    return RunTool(replay);
  };

  // The recording as made: the same run, the same output.
  testsupport::ProcessResult same = Replay(rec);
  EXPECT_EQ(same.status, 0) << same.Describe();
  EXPECT_EQ(same.out, recorded.out);

  // One exchange fewer: the run's last request has no answer.
  emu::rec::Recording fewer = full;
  fewer.exchanges.pop_back();
  Write(tmp.Path("fewer.rec"), fewer);
  testsupport::ProcessResult r = Replay(tmp.Path("fewer.rec"));
  EXPECT_EQ(r.status, emu::rec::kDivergedExit) << r.Describe();
  EXPECT_EQ(r.err, "tamsel-emu: replay: request " + std::to_string(n) + " (" +
                       full.exchanges.back().summary() +
                       ") is not in the recording, which ends after request " +
                       std::to_string(n - 1) + "\n");

  // One exchange more: the run ends before the recording does.
  emu::rec::Recording more = full;
  more.exchanges.push_back(full.exchanges.back());
  Write(tmp.Path("more.rec"), more);
  r = Replay(tmp.Path("more.rec"));
  EXPECT_EQ(r.status, emu::rec::kDivergedExit) << r.Describe();
  EXPECT_EQ(r.err, "tamsel-emu: replay: the run ended after request " + std::to_string(n) +
                       " of the " + std::to_string(n + 1) + " recorded; the next was " +
                       full.exchanges.back().summary() + "\n");
  // What the program printed up to its end is still shown.
  EXPECT_EQ(r.out, recorded.out);
}

}  // namespace
