// The tamsel.hba collection under ansible-playbook, on hosts that are local (connection local)
// and each run tamsel on an emulator state of its own: the documented rollout in waves, each
// module's results, bad arguments refused before tamsel runs, and hosts that fail alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "process.h"
#include "tempdir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::ReadFile;

// Every file of a folder and its content, by path inside the folder.
using Snapshot = std::map<std::string, std::string>;

// Keys are relative to dir, so two snapshots of one folder taken at different times compare with
// ==. Only regular files enter the map: an empty folder that appears or goes away does not show,
// while an added, removed or altered file does.
Snapshot Take(const std::string& dir) {
  Snapshot s;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) {
      s[fs::relative(e.path(), dir).string()] = ReadFile(e.path().string());
    }
  }
  return s;
}

// The type test has to come first: get<std::string>() throws on a value that is not a string. A
// null message thus gives false and fails the expectation with its own text instead of ending the
// test by an exception.
bool Contains(const json& v, const std::string& text) {
  return v.is_string() && v.get<std::string>().find(text) != std::string::npos;
}

// Fixture for a run from end to end inside one temporary folder. Emu and Host make the adapter
// states, Image makes the files to flash, Inventory or ModulesInventory writes the hosts file that
// ties them together, and Play runs the playbook on it. Result and Stats then pick values out of
// Play's JSON document. States and images must exist before Play, since the inventory only holds
// their paths.
class AnsibleTest : public testsupport::TempDirTest {
 protected:
  // Starts a program and hands back its result without judging the exit status: Emu and Image
  // demand 0, while Play leaves the status to the test, because many playbooks here are meant to
  // fail. The time limit holds for one process, so a whole playbook run has to fit in it.
  testsupport::ProcessResult Run(std::vector<std::string> argv, std::vector<std::string> env = {}) {
    testsupport::Process p{std::move(argv)};
    p.inputFromNull = true;
    p.dir = tmp_.path();
    p.env = std::move(env);
    // Appended here so that every program started through Run gets it after the caller's own
    // entries; env is taken by value for that reason.
    p.env.push_back(testsupport::PreloadAsanOptions());
    p.timeoutSeconds = 280;
    return testsupport::RunProcess(p);
  }

  // Takes the emulator's words without the program name and puts that in front. It returns void
  // because ASSERT_EQ needs it; a failed assertion leaves only this function, and the calling test
  // goes on with the failure recorded.
  void Emu(std::vector<std::string> args) {
    args.insert(args.begin(), TAMSEL_EMU_BIN);
    const auto r = Run(args);
    ASSERT_EQ(r.status, 0) << r.Describe();
  }

  // tamsel-image KIND --out NAME OPTIONS...: the image's path.
  std::string Image(const std::string& name, const std::string& kind,
                    const std::vector<std::string>& options) {
    const std::string path = tmp_.Path(name);
    std::vector<std::string> argv = {TAMSEL_IMAGE_BIN, kind, "--out", path};
    argv.insert(argv.end(), options.begin(), options.end());
    const auto r = Run(argv);
    // EXPECT and not ASSERT, since the function returns a value. The path comes back even when the
    // tool failed, and later steps then fail on the image as well.
    EXPECT_EQ(r.status, 0) << r.Describe();
    return path;
  }

  // A host's state: two IT adapters on chip 0x0072 at 03:00.0 and 04:00.0.
  std::string Host(const std::string& name) {
    // The folder bears the host's name. Inventory builds its path from that name again, so the two
    // must keep the same rule.
    const std::string state = tmp_.Path(name);
    Emu({"init", "--empty", state});
    for (const char* at : {"03:00.0", "04:00.0"}) {
      // The second character of the address tells the adapters apart: "03:00.0" has '3' and
      // becomes ioc 0, "04:00.0" has '4' and becomes ioc 1. Another address in the list would also
      // get ioc 1, so this test must change along with the list.
      Emu({"add", state, "--node", "/dev/vorn2ctl", "--ioc", at[1] == '3' ? "0" : "1",
           "--device-id", "0x0072", "--revision", "2", "--subsystem", "0x1000:0x3020", "--pci",
           at});
    }
    return state;
  }

  // ansible-playbook with the JSON callback; its document.
  json Play(const std::string& playbook, const std::string& inventory,
            const std::vector<std::string>& extra, bool check, int* status = nullptr) {
    // Each entry of extra is one "name=value" text and gets an -e of its own, so {"a=1", "b=2"}
    // becomes -e a=1 -e b=2.
    std::vector<std::string> argv = {ANSIBLE_PLAYBOOK_BIN, "-i", inventory, playbook};
    for (const std::string& e : extra) {
      argv.push_back("-e");
      argv.push_back(e);
    }
    if (check) {
      argv.push_back("--check");
    }
    // Ansible's own files go to a folder beside the host states, not inside one, so they cannot
    // show up as a difference in a Snapshot of a state.
    const std::string home = tmp_.Path("ansible-home");
    // The callback has to make standard output a single JSON document, as it is parsed whole
    // below; colour codes would spoil that. With 8 forks the four hosts of a wave can run at the
    // same time. The Python setting keeps cached bytecode from being written next to the
    // collection's sources.
    const auto r = Run(
        argv, {"ANSIBLE_COLLECTIONS_PATH=" + std::string(ANSIBLE_COLLECTIONS),
               "ANSIBLE_STDOUT_CALLBACK=tamsel_results",
               "ANSIBLE_CALLBACK_PLUGINS=" + std::string(ANSIBLE_CALLBACKS), "ANSIBLE_HOME=" + home,
               "ANSIBLE_LOCAL_TEMP=" + home + "/tmp", "ANSIBLE_REMOTE_TEMP=" + home + "/remote",
               "ANSIBLE_NOCOLOR=1", "ANSIBLE_RETRY_FILES_ENABLED=0", "ANSIBLE_FORKS=8",
               "PYTHONDONTWRITEBYTECODE=1"});
    EXPECT_FALSE(r.timedOut) << r.Describe();
    // The exit status is handed over and not checked, since one failed host makes it nonzero even
    // when the test expects that failure.
    if (status != nullptr) {
      *status = r.status;
    }
    // With exceptions turned off, unreadable output parses to a discarded value, which is not an
    // object. The test is then marked failed and gets an empty object, on which Result gives null
    // and Stats an empty object.
    json out = json::parse(r.out, nullptr, false);
    EXPECT_TRUE(out.is_object()) << r.Describe();
    return out.is_object() ? out : json::object();
  }

  // The result of the task of that name on that host (the last one when the task ran in several
  // waves); null when it did not run there.
  static json Result(const json& out, const std::string& task, const std::string& host) {
    // Starts as null and is overwritten by each match, so the order of the plays in the document
    // decides which result wins. The search goes by the exact task name: a task renamed in a
    // playbook looks the same as one that did not run.
    json found;
    for (const json& play : out.value("plays", json::array())) {
      for (const json& t : play.value("tasks", json::array())) {
        if (t["task"].value("name", "") == task && t["hosts"].contains(host)) {
          found = t["hosts"][host];
        }
      }
    }
    // value() throws on a null, so a caller for whom a missing result is a valid outcome must ask
    // is_null() instead of reading a field.
    return found;
  }

  // Both steps fall back to an empty object, so a host that is not in the statistics makes a later
  // value("failures", -1) give -1, which matches no expected count.
  static json Stats(const json& out, const std::string& host) {
    return out.value("stats", json::object()).value(host, json::object());
  }

  // The inventory of the rollout: one host per state, each running tamsel on its own state
  // and staging the image in a folder of its own.
  std::string Inventory(const std::vector<std::string>& hosts) {
    std::string text = "[hba_hosts]\n";
    for (const std::string& h : hosts) {
      // The single quotes keep the list together as one inventory value and the double quotes part
      // its words: host01 gets '["EMU", "run", "TMP/host01", "--", "TAMSEL"]', with real paths in
      // those places. The words after "--" are the program that the emulator runs on that state.
      text += h + " tamsel_executable='[\"" + std::string(TAMSEL_EMU_BIN) + "\", \"run\", \"" +
              tmp_.Path(h) + "\", \"--\", \"" + TAMSEL_BIN +
              "\"]' tamsel_stage_dir=" + tmp_.Path("stage-" + h) + "\n";
    }
    // Set for the group, so that a line above holds only what differs between hosts.
    text +=
        "[hba_hosts:vars]\nansible_connection=local\nansible_python_interpreter=" + Python() + "\n";
    return tmp_.Write("hosts.ini", text);
  }

  // Falls back to the bare name, which is looked up in PATH, on systems without the usual
  // location.
  static std::string Python() {
    return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  }

  // The one-host inventory of the module playbooks.
  std::string ModulesInventory(const std::string& state, const std::string& images) {
    // Everything stands on m1's line as host variables parted by blanks and without quotes, so a
    // path that holds a blank would be split. The playbooks read these names, so a name changed
    // here has to change there too.
    return tmp_.Write(
        "modules.ini",
        "[modules]\nm1 ansible_connection=local ansible_python_interpreter=" + Python() +
            " emu=" + TAMSEL_EMU_BIN + " tamsel=" + TAMSEL_BIN + " state=" + state +
            " images=" + images + " marker=" + tmp_.Path("ran") + " marker_dir=" + tmp_.path() +
            " playbooks=" + ANSIBLE_PLAYBOOKS + " image_tool=" + TAMSEL_IMAGE_BIN + "\n");
  }
};

// The keywords "tamsel --help" shows, each with the execution class of the group it stands in
// and whether it is marked advanced ("*"); "-help" and "-?", named beside "-h", are of its kind.
std::map<std::string, std::pair<std::string, bool>> HelpKeywords(const std::string& help) {
  // The keys must equal the labels in the first column of the help text. A label that is not in
  // this table drops its keywords, and the comparison with the report's list then fails, so a new
  // group in the help needs an entry here.
  const std::map<std::string, std::string> groups = {{"switches", "OP_UNARY"},
                                                     {"version", "OP_NOADAP_NEEDED"},
                                                     {"all adapters", "OP_FLASH_ALL"},
                                                     {"selection", "OP_BINARY"},
                                                     {"flash", "OP_TERTIARY"},
                                                     {"boot, tests", "OP_QUATERNARY"},
                                                     {"programming", "OP_QUINARY"},
                                                     {"uploads", "OP_QUINARY"},
                                                     {"listing", "OP_LAST"}};
  // Columns 0 and 1 are blank, 2 to 15 hold the label and the keywords start at column 16. That
  // leaves 14 characters for a label; the longest in the table, "all adapters", takes 12.
  constexpr size_t kLabelEnd = 16;  // "  " and the group's name, padded
  std::map<std::string, std::pair<std::string, bool>> found;
  std::string group;  // the class of the group being read; empty outside the groups
  std::istringstream in(help);
  for (std::string line; std::getline(in, line);) {
    // A short line, an empty one or one without the two leading blanks ends the group, so words
    // with a dash in the running text are not taken for keywords.
    if (line.size() <= kLabelEnd || line.compare(0, 2, "  ") != 0) {
      group.clear();
      continue;
    }
    std::string label = line.substr(2, kLabelEnd - 2);
    // For a label of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole text is erased. "flash" followed by nine blanks gives position 4 and keeps 5
    // characters.
    label.erase(label.find_last_not_of(' ') + 1);
    // An empty label marks a line that continues the group above, so the class is kept. An unknown
    // label clears it, or its keywords would get the class of the group before.
    if (!label.empty()) {
      const auto g = groups.find(label);
      group = g != groups.end() ? g->second : "";
    }
    if (group.empty()) continue;
    std::istringstream words(line.substr(kLabelEnd));
    for (std::string word; words >> word;) {
      // Words without a dash, such as the names of arguments, are skipped. Extraction with >>
      // yields no empty word, so word[0] and back() have a character to read.
      if (word[0] != '-') continue;
      // The mark must come off before the word becomes a key, as the report lists the bare
      // keyword: "-reset*" in the flash group is stored as "-reset" with OP_TERTIARY and true.
      const bool advanced = word.back() == '*';
      if (advanced) word.pop_back();
      found[word] = {group, advanced};
    }
  }
  // Added only when "-h" was found, so that a help text without it yields no entries that it does
  // not show.
  if (found.count("-h") != 0) {
    found["-help"] = found["-?"] = found["-h"];
  }
  return found;
}

// The rollout playbook as docs/ansible.md shows it.
std::string DocumentedPlaybook() {
  // Taken from the document at run time, so the rollout test runs the text that readers copy. The
  // marker comment must stay in front of the block, because the first yaml fence after it is the
  // one taken.
  const std::string doc = ReadFile(ANSIBLE_DOC);
  const size_t at = doc.find("<!-- playbook: rollout.yml -->");
  EXPECT_NE(at, std::string::npos);
  const size_t open = doc.find("```yaml\n", at);
  // The opening fence cannot match this search, since "yaml" follows its backticks. The first bare
  // fence line after it closes the block.
  const size_t close = doc.find("\n```\n", open);
  EXPECT_NE(close, std::string::npos);
  // 8 is the length of the opening fence with its newline, and close + 1 keeps the newline of the
  // last yaml line. With open at 100 and close at 150 this copies 43 characters, from 108 to 150.
  return doc.substr(open + 8, close + 1 - (open + 8));
}

// Runs one playbook four times on the same twelve states: in check mode, with faults that stop it,
// with the second wave's faults removed, and once more when nothing is left to do. Each block
// relies on the state that the one before left, so they cannot be reordered or run alone.
TEST_F(AnsibleTest, TheDocumentedRolloutInWavesOfFour) {
  std::vector<std::string> hosts;
  for (int i = 1; i <= 12; ++i) {
    // The zero keeps the names in numeric order when they are compared as text, which the test h
    // >= "host09" further down needs.
    hosts.push_back((i < 10 ? "host0" : "host") + std::to_string(i));
  }
  for (const std::string& h : hosts) {
    Host(h);
  }
  const std::string image = Image("it8.fw", "firmware", {"--fw-version", "20.00.08.00"});
  const std::string emu = TAMSEL_EMU_BIN;
  // n counts from 1 as the host names do: state(5) is the folder of hosts[4], "host05".
  auto state = [&](int n) { return tmp_.Path(hosts[n - 1]); };
  // host01 holds the image already; host02's adapter 0 refuses the download; in the second
  // wave host05's adapter 1 acknowledges and writes nothing, host06's adapter 0 refuses.
  {
    // Both adapters must hold the image beforehand, because the flash task reports no change only
    // when every chosen adapter has the version.
    const auto r = Run({emu, "run", state(1), "--", TAMSEL_BIN, "-fwall", image});
    ASSERT_EQ(r.status, 0) << r.Describe();
  }
  // This fault stays to the end of the test, so host02 fails in each real run; the two set below
  // are removed halfway.
  Emu({"set", state(2), "--adapter", "0", "fault.download.status", "0x0007"});
  Emu({"set", state(5), "--adapter", "1", "fault.download.lies", "1"});
  Emu({"set", state(6), "--adapter", "0", "fault.download.status", "0x0007"});

  // The document's text is used unaltered. Renaming a task there breaks the look-ups by task name
  // in this test.
  const std::string playbook = tmp_.Write("rollout.yml", DocumentedPlaybook());
  const std::string inventory = Inventory(hosts);
  const std::vector<std::string> vars = {"firmware_image=" + image,
                                         std::string("tamsel_image_tool=") + TAMSEL_IMAGE_BIN};
  // Keyed by host, so that a single host's state can be compared as well as all of them together.
  auto snapshots = [&] {
    std::map<std::string, Snapshot> s;
    for (const std::string& h : hosts) {
      s[h] = Take(tmp_.Path(h));
    }
    return s;
  };
  const std::string flash = "Flash every adapter that lacks the image's version";

  // Check mode: what would be flashed, and not one byte of any state changes.
  {
    SCOPED_TRACE("check mode");
    const auto before = snapshots();
    int status = -1;
    const json out = Play(playbook, inventory, vars, true, &status);
    EXPECT_EQ(status, 0) << out.dump(1);
    EXPECT_EQ(snapshots(), before);
    for (const std::string& h : hosts) {
      const json r = Result(out, flash, h);
      // host02, host05 and host06 count as changed without failing here: their faults concern a
      // download, and check mode makes none.
      EXPECT_EQ(r.value("changed", false), h != "host01") << h << r.dump(1);
      EXPECT_FALSE(r.value("failed", false)) << h;
      if (h != "host01") {
        // The address 03:00.0 given by Host appears in messages with four fields, as 00:03:00:00.
        EXPECT_TRUE(Contains(r["msg"], "would flash adapter 0 (PCI 00:03:00:00")) << r.dump(1);
      }
    }
  }

  // The rollout: the first wave loses one host of four and goes on; the second loses two and
  // stops the rollout; the third is not touched.
  {
    SCOPED_TRACE("rollout that stops");
    const auto before = snapshots();
    int status = -1;
    const json out = Play(playbook, inventory, vars, false, &status);
    EXPECT_NE(status, 0);
    const json unchanged = Result(out, flash, "host01");
    // The default is the opposite of what is expected, here and in most checks like it, so a
    // result that lacks the field fails the test and does not pass by accident.
    EXPECT_FALSE(unchanged.value("changed", true)) << unchanged.dump(1);
    EXPECT_TRUE(Contains(unchanged["msg"], "every chosen adapter holds the image's versions"));
    const json refused = Result(out, flash, "host02");
    EXPECT_TRUE(refused.value("failed", false)) << refused.dump(1);
    EXPECT_FALSE(refused.value("changed", true));
    EXPECT_TRUE(Contains(refused["msg"],
                         "adapter 0 (PCI 00:03:00:00, SAS 5a6b7c8d47d3c5a1): the "
                         "flash failed: -f on adapter 0 failed (IOC status "
                         "0x0007"))
        << refused.dump(1);
    // The number 7 is the 0x0007 set as host02's fault, passed on as an integer; -1 stands for a
    // missing field.
    EXPECT_EQ(refused.value("ioc_status", -1), 7);
    EXPECT_FALSE(refused.value("lines", json::array()).empty());
    // The two hosts of the first wave with neither the image nor a fault. They must get through
    // the flash and also the check after it, although host02 dropped out.
    for (const char* h : {"host03", "host04"}) {
      const json r = Result(out, flash, h);
      EXPECT_TRUE(r.value("changed", false)) << h << r.dump(1);
      EXPECT_FALSE(r.is_null() || r.value("failed", false)) << h;
      const json post =
          Result(out, "Every adapter is operational and runs the image's firmware", h);
      EXPECT_FALSE(post.is_null()) << h;
      EXPECT_FALSE(post.value("failed", false)) << h << post.dump(1);
    }
    const json lying = Result(out, flash, "host05");
    EXPECT_TRUE(lying.value("failed", false)) << lying.dump(1);
    // The message must name the adapter at 04:00.0, since the fault sits on adapter 1 alone.
    EXPECT_TRUE(Contains(lying["msg"], "adapter 1 (PCI 00:04:00:00")) << lying.dump(1);
    const json refused2 = Result(out, flash, "host06");
    EXPECT_TRUE(refused2.value("failed", false)) << refused2.dump(1);
    EXPECT_TRUE(Contains(refused2["msg"], "IOC status 0x0007")) << refused2.dump(1);
    // Hosts 9 to 12 are the third wave. The first reading task must be missing as well as the
    // flash, and the files must equal the snapshot taken before the run.
    for (int n = 9; n <= 12; ++n) {
      const std::string& h = hosts[n - 1];
      EXPECT_TRUE(Result(out, "Read the adapters before the flash", h).is_null()) << h;
      EXPECT_EQ(Take(tmp_.Path(h)), before.at(h)) << h;
    }
  }

  // The faults of the second wave mended: the same playbook now finishes; host02 still fails
  // alone (one host of four), and only what was left is flashed.
  Emu({"unset", state(5), "--adapter", "1", "fault.download.lies"});
  Emu({"unset", state(6), "--adapter", "0", "fault.download.status"});
  {
    SCOPED_TRACE("rollout that finishes");
    int status = -1;
    const json out = Play(playbook, inventory, vars, false, &status);
    // One failed host is enough for a nonzero status, so the status cannot tell a finished rollout
    // from a stopped one. The closing task looked up after the loop does that.
    EXPECT_NE(status, 0);  // host02
    for (const std::string& h : hosts) {
      const json r = Result(out, flash, h);
      // host07 and host08 are left out because they were flashed in the second wave before the
      // earlier run stopped. host03 and host04 were done in the first, and host01 held the image
      // from the start.
      const bool flashed = h == "host05" || h == "host06" || h >= "host09";
      EXPECT_EQ(Stats(out, h).value("failures", -1), h == "host02" ? 1 : 0) << h;
      if (h != "host02") {
        EXPECT_EQ(r.value("changed", !flashed), flashed) << h << r.dump(1);
      }
    }
    // host01 is in the first wave, so finding this task on it shows that the playbook went on to
    // its end after the last wave.
    EXPECT_FALSE(
        Result(out, "The hosts that went through every wave's checks", "host01").is_null());
  }

  // A second run of the same playbook changes nothing.
  {
    SCOPED_TRACE("second run");
    const auto before = snapshots();
    int status = -1;
    const json out = Play(playbook, inventory, vars, false, &status);
    // This includes host02: the download it refuses again must leave no trace in its files.
    EXPECT_EQ(snapshots(), before);
    for (const std::string& h : hosts) {
      EXPECT_EQ(Stats(out, h).value("changed", -1), 0) << h << Stats(out, h).dump();
      EXPECT_EQ(Stats(out, h).value("failures", -1), h == "host02" ? 1 : 0) << h;
    }
  }
}

// Plays two playbooks on one state with two adapters, number 0 at 00:03:00:00 and number 1 at
// 00:84:00:00. The check-mode playbook has to run first, as its expected texts name the versions
// that the second playbook then replaces. Within the second, later tasks see what earlier ones
// flashed.
TEST_F(AnsibleTest, ModulesOnOneHost) {
  const std::string state = tmp_.Path("state");
  Emu({"init", state});
  const std::string images = tmp_.path();
  // The playbooks find the images by file name in the folder passed as images, so the names are
  // fixed and the returned paths are not needed.
  Image("ir7.fw", "firmware", {"--ir", "--fw-version", "20.00.07.00", "--device", "0x0081"});
  Image("it8.fw", "firmware", {"--fw-version", "20.00.08.00"});
  Image("ir8.fw", "firmware", {"--ir", "--fw-version", "20.00.08.00", "--device", "0x0081"});
  Image("boot722.rom", "boot", {"--x86", "7.22.0.0", "--efi", "7.2.0.1"});
  const std::string inventory = ModulesInventory(state, images);

  // Check mode first: reported, and the state is as it was to the byte.
  {
    // Only the state folder is compared, because ansible writes its own files elsewhere in the
    // temporary folder during the run.
    const Snapshot before = Take(state);
    // The last argument is false: check mode comes from the playbook here and not from --check on
    // the command line.
    const json out = Play(std::string(ANSIBLE_PLAYBOOKS) + "/check.yml", inventory, {}, false);
    EXPECT_EQ(Take(state), before);
    const json info = Result(out, "info in check mode", "m1");
    EXPECT_EQ(info["ansible_facts"]["tamsel_adapters"].size(), 2u) << info.dump(1);
    const json fw = Result(out, "firmware in check mode", "m1");
    EXPECT_TRUE(fw.value("changed", false)) << fw.dump(1);
    EXPECT_EQ(fw["msg"], "would flash adapter 1 (PCI 00:84:00:00, SAS 5a6b7c8d4fa3d5a1): firmware");
    EXPECT_EQ(fw["diff"]["before"],
              "adapter 1 (PCI 00:84:00:00, SAS 5a6b7c8d4fa3d5a1): firmware 20.00.06.00, bios "
              "07.21.00.00\n");
    EXPECT_EQ(fw["diff"]["after"],
              "adapter 1 (PCI 00:84:00:00, SAS 5a6b7c8d4fa3d5a1): firmware 20.00.07.00, bios "
              "07.21.00.00\n");
    const json cmd = Result(out, "command in check mode", "m1");
    EXPECT_TRUE(cmd.value("changed", false)) << cmd.dump(1);
    // The report shows what tamsel was really given in check mode: only -ver, and not the command
    // that would write.
    EXPECT_EQ(cmd["report"]["arguments"], json::array({"-ver"})) << cmd.dump(1);
    const json absent = Result(out, "command in check mode on an adapter that is not there", "m1");
    EXPECT_TRUE(absent.value("failed", false)) << absent.dump(1);
    // The selection is tested even in check mode: the state has adapters 0 and 1, so 7 is an error
    // and not a predicted change.
    EXPECT_TRUE(Contains(absent["msg"], "this host has no adapter with number 7"))
        << absent.dump(1);
    const json ro = Result(out, "read-only command in check mode", "m1");
    EXPECT_FALSE(ro.value("changed", true)) << ro.dump(1);
    // A command that only reads is carried out in check mode too, so it has a real result to show.
    EXPECT_EQ(ro["report"]["result"], "ok");
  }

  const json out = Play(std::string(ANSIBLE_PLAYBOOKS) + "/modules.yml", inventory, {}, false);
  const json info = Result(out, "info", "m1");
  // Fatal, because the lines below read into this result by name and index.
  ASSERT_FALSE(info.is_null()) << out.dump(1);
  // A reference into info, so info must live as long as facts is used.
  const json& facts = info["ansible_facts"];
  EXPECT_EQ(facts["tamsel_adapters"], info["report"]["adapters"]);
  EXPECT_EQ(facts["tamsel_adapters"][1]["sasAddress"], "5a6b7c8d4fa3d5a1");
  EXPECT_EQ(facts["tamsel_program"]["name"], "tamsel");
  // The commands are the host's tamsel's own: its report's list, which names the keywords its
  // --help shows, each once, with the class of its group there and its advanced mark.
  EXPECT_EQ(facts["tamsel_commands"], info["report"]["supportedCommands"]);
  ASSERT_TRUE(facts["tamsel_commands"].is_array()) << info.dump(1);
  std::map<std::string, std::pair<std::string, bool>> listed;
  for (const json& c : facts["tamsel_commands"]) {
    const std::string keyword = c.value("keyword", "");
    // Counted before the entry is stored, since the map would silently merge a repeated keyword.
    EXPECT_EQ(listed.count(keyword), 0u) << keyword << " is listed twice";
    listed[keyword] = {c.value("class", ""), c.value("advanced", false)};
  }
  // Run directly, without the emulator: the help text needs no adapter.
  const testsupport::ProcessResult help = Run({TAMSEL_BIN, "--help"});
  ASSERT_EQ(help.status, 0) << help.Describe();
  // Equality works both ways: a keyword missing from either side fails, and so does a differing
  // class or advanced mark.
  EXPECT_EQ(listed, HelpKeywords(help.out));
  // A fixed sample, so that two equally empty maps cannot pass. The [] adds a missing key, so this
  // must stay after the comparison.
  EXPECT_EQ(listed["-reset"], std::make_pair(std::string("OP_TERTIARY"), true));
  EXPECT_FALSE(info.value("changed", true));
  for (const char* task : {"info by SAS address", "info by PCI address"}) {
    const json r = Result(out, task, "m1");
    ASSERT_EQ(r["ansible_facts"]["tamsel_adapters"].size(), 1u) << task << r.dump(1);
    // Both ways of selecting must lead to the same adapter, the one with number 1.
    EXPECT_EQ(r["ansible_facts"]["tamsel_adapters"][0]["number"], 1) << task;
  }

  const json fw = Result(out, "firmware", "m1");
  EXPECT_TRUE(fw.value("changed", false)) << fw.dump(1);
  // The module's adapters list holds only the chosen ones, so adapter 1 is at index 0 here, while
  // the report two checks further on lists both and has it at index 1.
  EXPECT_EQ(fw["adapters"][0]["firmware_after"], "20.00.07.00");
  EXPECT_EQ(fw["adapters"][0]["arguments"],
            json::array({"-cpci", "00:84:00:00", "-noreset", "-f", images + "/ir7.fw"}));
  EXPECT_EQ(fw["report"]["adapters"][1]["firmwareVersion"], "20.00.07.00");
  EXPECT_TRUE(Contains(fw["diff"]["after"], "firmware 20.00.07.00"));
  EXPECT_FALSE(Result(out, "firmware again", "m1").value("changed", true));

  const json boot = Result(out, "boot", "m1");
  EXPECT_TRUE(boot.value("changed", false)) << boot.dump(1);
  EXPECT_EQ(boot["adapters"][0]["bios_after"], "07.22.00.00");
  EXPECT_EQ(boot["adapters"][0]["arguments"],
            json::array({"-cpci", "00:03:00:00", "-force", "-b", images + "/boot722.rom"}));
  EXPECT_FALSE(Result(out, "boot again", "m1").value("changed", true));

  // A controller that acknowledges and writes nothing: failed, and nothing changed.
  const json lying = Result(out, "firmware on a lying controller", "m1");
  EXPECT_TRUE(lying.value("failed", false)) << lying.dump(1);
  EXPECT_FALSE(lying.value("changed", true)) << lying.dump(1);
  // The IOC status is 0x0000 because the controller acknowledged the download, so only the error
  // text tells that it went wrong.
  EXPECT_EQ(lying["msg"],
            "adapter 0 (PCI 00:03:00:00, SAS 5a6b7c8d47d3c5a1): the flash failed: -f on adapter 0 "
            "failed (IOC status 0x0000, log info 0x00000000): ERROR: Downloaded Image corrupt.");
  EXPECT_EQ(lying["adapters"][0]["firmware_after"], "20.00.07.00");
  // tamsel says the flash went well, but the adapter does not hold the image's version.
  const json dropped = Result(out, "firmware that the controller never receives", "m1");
  EXPECT_TRUE(dropped.value("failed", false)) << dropped.dump(1);
  EXPECT_FALSE(dropped.value("changed", true));
  EXPECT_EQ(dropped["msg"],
            "adapter 0 (PCI 00:03:00:00, SAS 5a6b7c8d47d3c5a1) holds firmware 20.00.07.00 after "
            "the flash, not the image's 20.00.08.00");
  // The flash went through, and then the controller stopped answering.
  const json died = Result(out, "firmware after which the controller dies", "m1");
  EXPECT_TRUE(died.value("failed", false)) << died.dump(1);
  EXPECT_EQ(died["msg"],
            "adapter 0 (PCI 00:03:00:00, SAS 5a6b7c8d47d3c5a1) is not operational after the "
            "flash");
  // Failed and changed at once: the flash was written before the controller stopped answering, and
  // the result must not hide that.
  EXPECT_TRUE(died.value("changed", false)) << died.dump(1);
  // The flash ran but its report is lost: the task fails, and the read-back says what changed.
  const json lost = Result(out, "firmware whose run report is lost", "m1");
  EXPECT_TRUE(lost.value("failed", false)) << lost.dump(1);
  EXPECT_TRUE(lost.value("changed", false)) << lost.dump(1);
  EXPECT_TRUE(Contains(lost["msg"],
                       "adapter 1 (PCI 00:84:00:00, SAS 5a6b7c8d4fa3d5a1): tamsel "
                       "wrote no run report"))
      << lost.dump(1);
  EXPECT_EQ(lost["adapters"][0]["firmware_after"], "20.00.08.00");
  const json refused = Result(out, "firmware refused", "m1");
  EXPECT_TRUE(refused.value("failed", false)) << refused.dump(1);
  EXPECT_FALSE(refused.value("changed", true));
  EXPECT_EQ(refused.value("ioc_status", -1), 7);
  EXPECT_TRUE(Contains(refused["msg"],
                       "adapter 0 (PCI 00:03:00:00, SAS 5a6b7c8d47d3c5a1): the "
                       "flash failed: -f on adapter 0 failed (IOC status 0x0007, "
                       "log info 0x00000000)"))
      << refused.dump(1);

  const json ro = Result(out, "command that writes nothing", "m1");
  EXPECT_FALSE(ro.value("changed", true)) << ro.dump(1);
  // The report has another command ahead of -listall at index 0, while the module's own commands
  // value repeats only the words that the task gave.
  EXPECT_EQ(ro["report"]["commands"][1]["keyword"], "-listall");
  EXPECT_EQ(ro["commands"], json::array({"-listall"}));
  const json rw = Result(out, "command that writes", "m1");
  EXPECT_TRUE(rw.value("changed", false)) << rw.dump(1);
  EXPECT_EQ(rw["report"]["adapters"][1]["boardAssembly"], "A1-9999-99");
  const json bad = Result(out, "command that fails", "m1");
  EXPECT_TRUE(bad.value("failed", false)) << bad.dump(1);
  EXPECT_FALSE(bad.value("changed", true));
  EXPECT_TRUE(Contains(bad["msg"], "the commands failed: -c failed")) << bad.dump(1);
  EXPECT_EQ(bad["report"]["result"], "failed");
}

// Each case is one task of a single playbook, which has to carry on after a refusal so that the
// next case gets a result too.
TEST_F(AnsibleTest, BadArgumentsAreRefusedBeforeTamselRuns) {
  const std::string state = tmp_.Path("state");
  Emu({"init", state});
  Image("it8.fw", "firmware", {"--fw-version", "20.00.08.00"});
  // An image with an EFI part only, for the case that needs an x86 BIOS version. It serves as the
  // image of the wrong kind as well, and missing.fw is left unmade on purpose.
  Image("efi.rom", "boot", {"--efi", "7.2.0.1"});
  Image("spoiled.fw", "firmware", {"--spoil", "checksum"});
  const json out = Play(std::string(ANSIBLE_PLAYBOOKS) + "/arguments.yml",
                        ModulesInventory(state, tmp_.path()), {}, false);
  // Task name to a part of its message. A part is enough because the search is for a substring, so
  // a case whose full path is not worth fixing, like "not an image", gives only the end of the
  // text.
  const std::map<std::string, std::string> cases = {
      {"unknown option", "Unsupported parameters for (tamsel.hba.tamsel_info) module: bogus."},
      {"wrong type",
       "argument 'adapter' is of type <class 'str'> and we were unable to convert "
       "to int"},
      {"missing image",
       "the firmware image " + tmp_.Path("missing.fw") + " does not exist or is not a file"},
      {"not an image", "does not exist or is not a file"},
      {"boot image without an x86 image",
       tmp_.Path("efi.rom") + " holds no x86 BIOS image, whose version the adapters report"},
      {"image with problems", "the firmware image " + tmp_.Path("spoiled.fw") +
                                  " is not valid: checksum failed: the image words sum to "
                                  "0x00000001"},
      {"image of the other kind", tmp_.Path("efi.rom") + " is not a firmware image: it reads as "
                                                         "boot"},
      {"two selectors", "parameters are mutually exclusive: adapter|pci_address|sas_address|all"},
      {"no selector", "one of the following is required: adapter, pci_address, sas_address, all"},
      {"no image", "one of the following is required: firmware, boot"},
      {"bad SAS address", "sas_address '5a6b7c8d' is not 16 hexadecimal digits"},
      {"bad PCI address", "pci_address '84.00.0' is not a PCI address as -cpci takes it"},
      {"bad executable", "executable must be a path or a list of words"},
      {"unknown keyword", "'-bogus' is not a tamsel keyword (item 1 of commands)"},
      {"keyword without its argument", "-assem needs 1 argument word(s) after it in commands"},
      {"report option in commands", "commands may not hold --report"},
      {"two adapter choices", "an adapter is chosen both by a parameter and by -c or -cpci"},
      {"no commands", "missing required arguments: commands"},
  };
  for (const auto& [task, message] : cases) {
    const json r = Result(out, task, "m1");
    EXPECT_TRUE(r.value("failed", false)) << task << r.dump(1);
    EXPECT_TRUE(Contains(r["msg"], message)) << task << ": " << r.value("msg", "");
  }
  const json ran = Result(out, "nothing ran", "m1");
  // A missing field counts as true, so the check passes only when the task really looked and found
  // nothing.
  EXPECT_FALSE(ran["stat"].value("exists", true)) << "tamsel ran for a refused task";
  const json missing = Result(out, "adapter that is not there", "m1");
  // Kept out of the table because the message lists the host's adapters, which takes a tamsel run
  // to learn. Sixteen zeros have the right form, unlike the eight digits of the bad SAS address.
  EXPECT_TRUE(Contains(missing["msg"],
                       "this host has no adapter with SAS address 0000000000000000 (adapters: 0 "
                       "(00:03:00:00, 5a6b7c8d47d3c5a1), 1 (00:84:00:00, 5a6b7c8d4fa3d5a1))"))
      << missing.dump(1);
}

// Six hosts with different executables go through one playbook. good and older must reach the task
// "after"; the other four must fail in "info", each with its own reason, without holding up the
// rest.
TEST_F(AnsibleTest, AHostWhoseTamselCannotReportFailsAlone) {
  const std::string state = tmp_.Path("state");
  Emu({"init", state});
  // Writes a list as one quoted inventory value: {"sh", "-c", "exit 1"} becomes '["sh", "-c",
  // "exit 1"]'. Nothing is escaped, so a word must not hold a quote.
  auto words = [&](const std::vector<std::string>& w) {
    std::string text = "'[";
    for (size_t i = 0; i < w.size(); ++i) {
      text += (i ? ", \"" : "\"") + w[i] + "\"";
    }
    return text + "]'";
  };
  const std::string emu = TAMSEL_EMU_BIN;
  // The executable is given both as a plain text and as a list of words, since the module takes
  // either. good, older and failing share one state; old ends with status 1 and writes no report.
  const std::string inventory =
      tmp_.Write("probe.ini",
                 "[probe]\n"
                 "good probe_executable=" +
                     words({emu, "run", state, "--", TAMSEL_BIN}) +
                     "\n"
                     "missing probe_executable=/nonexistent/tamsel\n"
                     "missing_in_path probe_executable=tamsel-not-installed\n"
                     "old probe_executable=" +
                     words({"sh", "-c", "exit 1"}) +
                     "\n"
                     "older probe_executable=" +
                     words({std::string(ANSIBLE_PLAYBOOKS) + "/older_report.sh", Python(), emu,
                            "run", state, "--", TAMSEL_BIN}) +
                     "\n"
                     "failing probe_executable=" +
                     words({emu, "run", state, "--", TAMSEL_BIN, "-nokeyword"}) +
                     "\n"
                     "[probe:vars]\nansible_connection=local\nansible_python_interpreter=" +
                     Python() + "\n");
  int status = -1;
  const json out =
      Play(std::string(ANSIBLE_PLAYBOOKS) + "/hosts.yml", inventory, {}, false, &status);
  EXPECT_NE(status, 0);
  const json good = Result(out, "after", "good");
  EXPECT_EQ(good["msg"], "2 adapters") << out.dump(1);
  EXPECT_TRUE(Result(out, "info", "good")["ansible_facts"]["tamsel_commands"].is_array());
  // A tamsel whose report does not list its commands: its adapters all the same, and no list
  // made up for it.
  const json older = Result(out, "info", "older");
  EXPECT_FALSE(older.value("failed", false)) << older.dump(1);
  EXPECT_EQ(older["ansible_facts"]["tamsel_adapters"].size(), 2u) << older.dump(1);
  // The key must be present and null. Testing is_null alone would not tell that apart from a fact
  // that was left out.
  EXPECT_TRUE(older["ansible_facts"].contains("tamsel_commands")) << older.dump(1);
  EXPECT_TRUE(older["ansible_facts"]["tamsel_commands"].is_null()) << older.dump(1);
  EXPECT_EQ(Result(out, "after", "older")["msg"], "2 adapters");
  const std::map<std::string, std::string> failing = {
      {"missing", "/nonexistent/tamsel is not an executable program"},
      {"missing_in_path", "tamsel-not-installed is not installed: it is not in PATH"},
      {"old",
       "tamsel wrote no run report (exit status 1): it is not tamsel, or too old for "
       "--report"},
      {"failing", "tamsel could not read the adapters: tamsel failed before running a command"},
  };
  for (const auto& [host, message] : failing) {
    const json r = Result(out, "info", host);
    EXPECT_TRUE(r.value("failed", false)) << host << r.dump(1);
    EXPECT_TRUE(Contains(r["msg"], message)) << host << ": " << r.value("msg", "");
    // A host that failed in "info" must drop out there, so the later task has no result for it.
    EXPECT_TRUE(Result(out, "after", host).is_null()) << host;
  }
}

}  // namespace
