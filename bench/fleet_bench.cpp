// Adapter facts from a fleet: the tamsel.hba collection's tamsel_info on 128 emulated hosts
// (each its own emulator state, connection local) in one ansible-playbook run with 32 forks,
// against the same 128 bare "tamsel --report FILE -ver" runs one after the other, which is
// what the module runs on each host. The ratio is what a host's facts cost through Ansible per
// bare tamsel run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "support.h"

#if defined(TAMSEL_BENCH_EMULATOR) && defined(TAMSEL_BENCH_ANSIBLE_COLLECTIONS)
namespace tamsel::bench {
namespace {

// This divides the playbook's wall time into a per-host figure, and is also the number of bare
// runs made one after the other.
constexpr int kHosts = 128;
// With 32 forks, 128 hosts take at least four turns of the workers, so the time per host is a
// share of the wall time and not how long one host's module ran.
constexpr int kForks = 32;

// The constructor does all the setup and stops at the first failure, leaving the reason in error_.
// Facts and BareRuns are meaningful only while error() is empty, since states_ and the paths may
// be incomplete otherwise.
class AnsibleFleet {
 public:
  AnsibleFleet() : dir_("fleet") {
    if (!dir_.ok()) {
      error_ = "no scratch directory";
      return;
    }
    playbook_ = FindProgram("ansible-playbook");
    if (playbook_.empty()) {
      error_ = "ansible-playbook is not installed (scripts/setup test)";
      return;
    }
    std::string inventory = "[fleet]\n";
    for (int i = 0; i < kHosts; ++i) {
      const std::string state = dir_.path() + "/host" + std::to_string(i);
      if (Spawn({TAMSEL_EMU_TOOL, "init", state}) != 0) {
        error_ = "tamsel-emu init failed";
        return;
      }
      states_.push_back(state);
      inventory += "host" + std::to_string(i) + " state=" + state + "\n";
    }
    // Each inventory host is this same machine, and only its state variable tells it apart.
    inventory += "[fleet:vars]\nansible_connection=local\nansible_python_interpreter=auto_silent\n";
    // Ansible fills in the state variable for each host, so host5 runs the emulator on the
    // directory ending in /host5. The two tool macros must be string literals, because they are
    // joined to the text around them.
    const std::string facts =
        "---\n"
        "- name: Facts\n"
        "  hosts: fleet\n"
        "  gather_facts: false\n"
        "  tasks:\n"
        "    - name: The adapters\n"
        "      tamsel.hba.tamsel_info:\n"
        "        executable: [\"" TAMSEL_EMU_TOOL "\", run, \"{{ state }}\", --, \"" TAMSEL_BIN
        "\"]\n";
    inventory_ = dir_.path() + "/hosts.ini";
    facts_ = dir_.path() + "/facts.yml";
    const auto bytes = [](const std::string& s) {
      return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    if (!WriteFile(inventory_, bytes(inventory)) || !WriteFile(facts_, bytes(facts))) {
      error_ = "cannot write the inventory";
      return;
    }
    // A trial run makes a broken collection or playbook show up as a setup error, before anything
    // is timed.
    if (!Facts()) {
      error_ = "the facts playbook failed";
    }
  }

  const std::string& error() const { return error_; }

  // ansible-playbook exits with non-zero status when a host fails or is unreachable, so true means
  // that all hosts delivered. Ansible's home and temporary directories are put in the scratch
  // directory.
  bool Facts() const {
    return Spawn(
               {playbook_, "-i", inventory_, facts_}, "/dev/null", nullptr,
               {"ANSIBLE_COLLECTIONS_PATH=" TAMSEL_BENCH_ANSIBLE_COLLECTIONS,
                "ANSIBLE_FORKS=" + std::to_string(kForks), "ANSIBLE_HOME=" + dir_.path() + "/home",
                "ANSIBLE_LOCAL_TEMP=" + dir_.path() + "/home/tmp",
                "ANSIBLE_REMOTE_TEMP=" + dir_.path() + "/home/remote",
                "ANSIBLE_STDOUT_CALLBACK=minimal", "PYTHONDONTWRITEBYTECODE=1"}) == 0;
  }

  // The runs share one report file and stop at the first failure, so true means that every state
  // was used.
  bool BareRuns() const {
    const std::string report = dir_.path() + "/report.json";
    for (const std::string& state : states_) {
      if (Spawn({TAMSEL_EMU_TOOL, "run", state, "--", TAMSEL_BIN, "--report", report, "-ver"}) !=
          0) {
        return false;
      }
    }
    return true;
  }

 private:
  ScratchDir dir_;
  std::string error_;
  std::string playbook_;
  std::string inventory_;
  std::string facts_;
  std::vector<std::string> states_;
};

void BM_FleetFacts(benchmark::State& state) {
  static AnsibleFleet fleet;
  if (!fleet.error().empty()) {
    state.SkipWithError(fleet.error().c_str());
    return;
  }
  // The total covers all iterations, and kAvgIterations divides it by their number. For example,
  // 48 s over 3 iterations gives 48000 / 128 = 375, then 375 / 3 = 125 ms per host.
  const double total = RunPaired(
      state, [] { return fleet.Facts(); }, [] { return fleet.BareRuns(); },
      "per host: tamsel_info on 128 hosts, 32 forks, vs a bare tamsel --report run");
  if (total > 0) {
    state.counters["per_host_ms"] =
        benchmark::Counter(total * 1e3 / kHosts, benchmark::Counter::kAvgIterations);
  }
}
BENCHMARK(BM_FleetFacts)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tamsel::bench
#endif
