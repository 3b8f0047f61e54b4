// The emulated driver: the state store, faults, the lock, the request checks, and the preload
// object and tool run against real programs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "driver/abi.h"
#include "driver/driver.h"
#include "process.h"
#include "state/state.h"
#include "tempdir.h"

namespace {

namespace fs = std::filesystem;

// The shared scratch folder, with paths inside it written tmp / "name".
struct TempDir : testsupport::TempDir {
  // Passes a fixed name to the shared scratch folder, so the tests of this file write TempDir with
  // no arguments.
  TempDir() : testsupport::TempDir("emu-test") {}
  // Joins by way of Path, so name may hold slashes of its own, as in tmp /
  // "state/adapters/0/values". The result is a std::string, which the tests add to other strings
  // and pass on as program arguments.
  std::string operator/(const std::string& name) const { return Path(name); }
};

using RunResult = testsupport::ProcessResult;

// Runs a program without a shell, its environment the test's own with the entries of env
// ("NAME=value") added; standard output and standard error are collected.
RunResult RunProgram(std::vector<std::string> argv, std::vector<std::string> env = {}) {
  // argv was taken by value and is moved on, so a caller's vector keeps its entries unless the
  // caller moved it in too, as Tool does.
  testsupport::Process p{std::move(argv)};
  p.env = std::move(env);
  p.inputFromNull = true;
  return testsupport::RunProcess(p);
}

using testsupport::ReadFile;

// EMU_TOOL and EMU_PROBE are not defined in this file: the build has to supply them as string
// literals. The same holds for EMU_PRELOAD below, which is joined to a literal by plain adjacency.
const std::string kTool = EMU_TOOL;
// The program that plays the client of the driver. Its first argument picks what it does (info,
// opens, facts, reset and so on), and the tests compare the lines it prints word for word.
const std::string kProbe = EMU_PROBE;

// The tool with its arguments.
RunResult Tool(std::vector<std::string> args, std::vector<std::string> env = {}) {
  // The tool's path has to be argv[0], so it goes in front of the arguments. args is this
  // function's own copy, and the insertion does not show in the caller's vector.
  args.insert(args.begin(), kTool);
  return RunProgram(std::move(args), std::move(env));
}

// The environment that attaches a program to the emulator by hand (as CTest would), with the
// entries of more.
std::vector<std::string> AttachedEnv(std::vector<std::string> more = {}) {
  more.push_back("LD_PRELOAD=" EMU_PRELOAD);
  // AddressSanitizer's runtime normally refuses to start when another library is loaded ahead of
  // it, which is what LD_PRELOAD does. This option turns that check off, so the tests can also run
  // in sanitized builds. Without the sanitizer the variable has no effect.
  more.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  return more;
}

// Fills an identity whose fixed fields are the ones the tests read back later: revision 2,
// subsystem 0x1000:0x3020, bus 3, driver version 1.2.3. Node, IOC number and device ID vary. Two
// identities made here share their PCI location, and TestFleet adds both, so Fleet::add must
// accept that; the refusal of a taken location is tested on the tool's add command.
emu::AdapterIdentity Identity(const std::string& node, uint32_t ioc, uint16_t device) {
  emu::AdapterIdentity id;
  id.node = node;
  id.iocNumber = ioc;
  id.deviceId = device;
  id.revision = 2;
  id.subVendorId = 0x1000;
  id.subDeviceId = 0x3020;
  id.bus = 3;
  id.driverVersion = "1.2.3";
  return id;
}

// A fleet in a temporary directory with two bare adapters behind /dev/vorn2ctl.
struct TestFleet {
  // Declared before fleet because members are destroyed in reverse order: the fleet goes first,
  // while its directory still exists.
  TempDir tmp;
  std::unique_ptr<emu::Fleet> fleet;
  // Builds the fleet and writes it to disk, so that tests can either use the object or start a
  // program on the directory. Checks here are EXPECT and not ASSERT, since a fatal assertion
  // returns from its function and cannot be used in a constructor.
  TestFleet() {
    std::string error;
    fleet = emu::Fleet::create(tmp / "state", error);
    EXPECT_TRUE(fleet) << error;
    EXPECT_TRUE(fleet->add(Identity("/dev/vorn2ctl", 0, 0x0072), error)) << error;
    EXPECT_TRUE(fleet->add(Identity("/dev/vorn2ctl", 1, 0x0081), error)) << error;
    EXPECT_TRUE(fleet->save(error, true)) << error;
  }
};

// ---- the store ----------------------------------------------------------------------------------

TEST(EmuState, FleetSurvivesSaveAndLoad) {
  TestFleet t;
  std::string error;
  auto& a1 = *t.fleet->adapters()[1];
  // The identity was already written by TestFleet's save, so these two changes also show that a
  // later save notices an altered identity.
  a1.mutableIdentity().segment = 2;
  a1.mutableIdentity().function = 5;
  a1.setValue("fault.status", "0x0004");
  // The value list keeps one entry per line with a tab between key and value, and a backslash
  // starts an escape. A tab in the key, a newline in the value and a backslash at its very end
  // would each break the line apart if they were written as they are.
  a1.setValue("odd\tkey", "line one\nline two\\");
  a1.putBlob("flash.firmware") = {1, 2, 3, 0, 255};
  // Blob names become file names. A slash cannot stand in one, and a percent sign starts an escape
  // there, so both have to be encoded on the way out and decoded on the way in.
  a1.putBlob("page/with:odd%chars") = {9};
  // A name with a leading dot looks like one of the store's temporary files, and the next one
  // holds the .tmp. part of such a name. Both are real blobs here and must come back from the
  // load. This one is also empty.
  a1.putBlob(".hidden") = {};
  a1.putBlob("x.tmp.1") = {7};
  ASSERT_TRUE(t.fleet->save(error)) << error;

  // Reads the directory into a second fleet while the first still exists, so what is checked below
  // comes from the files and not from the object that wrote them.
  auto loaded = emu::Fleet::load(t.tmp / "state", error);
  ASSERT_TRUE(loaded) << error;
  ASSERT_EQ(loaded->adapters().size(), 2u);
  const auto& b0 = *loaded->adapters()[0];
  const auto& b1 = *loaded->adapters()[1];
  EXPECT_EQ(b0.identity().node, "/dev/vorn2ctl");
  EXPECT_EQ(b0.identity().deviceId, 0x0072);
  EXPECT_EQ(b0.identity().driverVersion, "1.2.3");
  EXPECT_EQ(b1.identity().iocNumber, 1u);
  EXPECT_EQ(b1.identity().deviceId, 0x0081);
  EXPECT_EQ(b1.identity().segment, 2u);
  EXPECT_EQ(b1.identity().function, 5);
  EXPECT_EQ(b1.identity().subDeviceId, 0x3020);
  EXPECT_EQ(b1.value("fault.status"), "0x0004");
  EXPECT_EQ(b1.value("odd\tkey"), "line one\nline two\\");
  ASSERT_NE(b1.blob("flash.firmware"), nullptr);
  EXPECT_EQ(*b1.blob("flash.firmware"), (std::vector<uint8_t>{1, 2, 3, 0, 255}));
  ASSERT_NE(b1.blob("page/with:odd%chars"), nullptr);
  EXPECT_EQ(*b1.blob("page/with:odd%chars"), std::vector<uint8_t>{9});
  // An empty blob and an absent one differ: the first gives a pointer to an empty vector, the
  // second a null pointer.
  ASSERT_NE(b1.blob(".hidden"), nullptr);
  EXPECT_TRUE(b1.blob(".hidden")->empty());
  // The argument is a prefix: of the four blobs of this adapter just one begins with "page", and
  // its decoded name is returned, not its file name.
  EXPECT_EQ(b1.blobNames("page"), std::vector<std::string>{"page/with:odd%chars"});
  ASSERT_NE(b1.blob("x.tmp.1"), nullptr);
}

TEST(EmuState, SavesOnlyWhatChangedAndErases) {
  TestFleet t;
  std::string error;
  auto& a = *t.fleet->adapters()[0];
  a.putBlob("keep") = {1};
  a.putBlob("change") = {2};
  a.putBlob("drop") = {3};
  ASSERT_TRUE(t.fleet->save(error)) << error;
  // The folder is named by the adapter's position in the fleet, not by its IOC number. In this
  // fleet the two happen to be equal.
  const std::string blobs = t.tmp / "state/adapters/0/blobs/";
  struct stat before {};
  // The inode number is the witness. A file replaced by way of a temporary file and a rename gets
  // another inode, so an equal number after the second save means the file was not replaced, which
  // equal content alone would not show.
  ASSERT_EQ(::stat((blobs + "keep").c_str(), &before), 0);
  struct stat valuesBefore {};
  ASSERT_EQ(::stat((t.tmp / "state/adapters/0/values").c_str(), &valuesBefore), 0);

  // Just one blob is changed and one erased between the two saves; keep and the value list are
  // left alone and must keep their files.
  a.putBlob("change") = {4, 5};
  a.eraseBlob("drop");
  ASSERT_TRUE(t.fleet->save(error)) << error;
  struct stat after {};
  ASSERT_EQ(::stat((blobs + "keep").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino) << "an unchanged blob was rewritten";
  struct stat valuesAfter {};
  ASSERT_EQ(::stat((t.tmp / "state/adapters/0/values").c_str(), &valuesAfter), 0);
  EXPECT_EQ(valuesBefore.st_ino, valuesAfter.st_ino) << "unchanged values were rewritten";
  EXPECT_FALSE(fs::exists(blobs + "drop"));
  // None of this adapter's blobs has a name with a leading dot, so an entry that starts with one
  // can only be a temporary file the save failed to remove.
  for (const auto& entry : fs::directory_iterator(blobs))
    EXPECT_NE(entry.path().filename().string()[0], '.') << "temporary file left behind";
  // A leftover of a process that died while writing is not part of the state.
  std::ofstream(blobs + ".keep.tmp.99") << "partial";

  // The load must succeed with the partial file lying in the folder. Refusing it as a foreign file
  // would make a state unusable after a run that was killed while saving.
  auto loaded = emu::Fleet::load(t.tmp / "state", error);
  ASSERT_TRUE(loaded) << error;
  EXPECT_EQ(*loaded->adapters()[0]->blob("change"), (std::vector<uint8_t>{4, 5}));
  EXPECT_EQ(loaded->adapters()[0]->blob("drop"), nullptr);
}

// A loaded adapter answers from what it read and what changed since, mixed: changes and
// erasures of stored entries, new ones between them, keys and blobs read or not yet read.
TEST(EmuState, ChangesAfterALoadMixWithWhatWasStored) {
  TestFleet t;
  std::string error;
  auto& a = *t.fleet->adapters()[0];
  // Leaves gaps (p.0, p.2, p.4) so that later additions fall before and between the stored keys.
  // Each value is the letter v and its key, such as vp.3.
  for (const char* key : {"p.1", "p.3", "p.5", "q"})
    a.setValue(key, std::string("v") + key);
  a.setValue("p.\t2", "tab\tin key");
  // Each blob holds the last character of its name as its one byte: b.5 holds the character '5'
  // (0x35), not the number 5, and c holds 'c'. The checks below rely on this to tell stored bytes
  // from new ones.
  for (const char* name : {"b.1", "b.3", "b.5", "c"})
    a.putBlob(name) = {static_cast<uint8_t>(name[std::strlen(name) - 1])};
  ASSERT_TRUE(t.fleet->save(error)) << error;

  auto loaded = emu::Fleet::load(t.tmp / "state", error);
  ASSERT_TRUE(loaded) << error;
  auto& b = *loaded->adapters()[0];
  // A load by itself must leave nothing to save, and neither may the reads that follow, or a run
  // that just looked at a state would rewrite it.
  EXPECT_FALSE(loaded->dirty());
  ASSERT_NE(b.blob("b.3"), nullptr);  // reading changes nothing
  EXPECT_EQ(b.value("p.\t2"), "tab\tin key");
  EXPECT_FALSE(loaded->dirty());

  // The calls below mix the kinds of change: erasing a stored key, adding one before and one
  // between stored keys, replacing one, writing an equal value, erasing a key that does not exist,
  // and erasing and then restoring one. The net result is p.0, p.3, p.4, p.5, q and the key with
  // the tab.
  b.eraseValue("p.1");
  b.setValue("p.0", "new");
  b.setValue("p.4", "new");
  b.setValue("p.5", "changed");
  b.setValue("p.3", "vp.3");  // the same value: no change
  b.eraseValue("p.9");        // no such value: no change
  b.eraseValue("q");
  b.setValue("q", "back");
  b.eraseBlob("b.1");
  // b.3 was read above, so its bytes may already be held in memory. The erasure must win over
  // them, and the put further down must then start a new blob of two bytes.
  b.eraseBlob("b.3");  // one already read
  b.putBlob("b.0") = {0};
  b.putBlob("b.4") = {4};
  b.putBlob("b.3") = {3, 3};                                 // erased, then put again
  // The reference from putBlob shows what is stored, so a caller can alter a few bytes in place.
  // An empty vector here would mean that the stored bytes had been dropped.
  EXPECT_TRUE(b.putBlob("c") == std::vector<uint8_t>{'c'});  // put hands over the stored bytes
  b.eraseBlob("none");
  // The changes above are real ones, so the flag has to be up now. It goes down again after the
  // save.
  EXPECT_TRUE(loaded->dirty());

  // The same expectations are run on three objects: the changed fleet, that fleet after its save,
  // and a fresh load. An answer that depends on whether an entry is stored or still pending would
  // differ between them.
  auto check = [](const emu::AdapterState& s, const char* when) {
    SCOPED_TRACE(when);
    // Keys are ordered by their plain bytes. The tab (0x09) sorts before '0' (0x30), so the key
    // with the tab comes first. Ordered by an escaped form with a backslash (0x5C), it would have
    // come after p.5.
    EXPECT_EQ(s.valueKeys("p."), (std::vector<std::string>{"p.\t2", "p.0", "p.3", "p.4", "p.5"}));
    EXPECT_EQ(s.valueKeys(""),
              (std::vector<std::string>{"p.\t2", "p.0", "p.3", "p.4", "p.5", "q"}));
    EXPECT_EQ(s.value("p.1"), std::nullopt);
    EXPECT_EQ(s.value("p.3"), "vp.3");
    EXPECT_EQ(s.value("p.5"), "changed");
    EXPECT_EQ(s.value("q"), "back");
    EXPECT_EQ(s.blobNames("b."), (std::vector<std::string>{"b.0", "b.3", "b.4", "b.5"}));
    EXPECT_EQ(s.blobNames("c"), std::vector<std::string>{"c"});
    EXPECT_EQ(s.blob("b.1"), nullptr);
    // A fatal assertion inside the lambda leaves the lambda and not the test. It is there to keep
    // the next line from using a null pointer.
    ASSERT_NE(s.blob("b.3"), nullptr);
    EXPECT_EQ(*s.blob("b.3"), (std::vector<uint8_t>{3, 3}));
    ASSERT_NE(s.blob("b.5"), nullptr);
    EXPECT_EQ(*s.blob("b.5"), std::vector<uint8_t>{'5'});
  };
  check(b, "before the save");
  ASSERT_TRUE(loaded->save(error)) << error;
  EXPECT_FALSE(loaded->dirty());
  EXPECT_FALSE(fs::exists(t.tmp / "state/adapters/0/blobs/b.1"));
  // The object stays in use after its save, so what was pending must now be answered as stored,
  // with erased entries still gone.
  check(b, "after the save");
  auto again = emu::Fleet::load(t.tmp / "state", error);
  ASSERT_TRUE(again) << error;
  check(*again->adapters()[0], "loaded again");
}

// A value list edited by hand: out of order, a key given twice (the later one holds), keys
// and values written with escapes the emulator would not have used.
// A large fleet is checked on several threads: what is wrong is still reported for the first
// adapter in the fleet's order that has a fault, whichever thread found it first.
TEST(EmuState, LargeFleetCheckReportsTheFirstFault) {
  TempDir tmp;
  std::string error;
  const std::string dir = tmp / "state";
  auto fleet = emu::Fleet::create(dir, error);
  ASSERT_TRUE(fleet) << error;
  // Each adapter needs an IOC number of its own, since node and IOC number together identify it.
  // The value and the blob give the check something to read in every folder.
  for (uint32_t ioc = 0; ioc < 80; ++ioc) {
    emu::AdapterState* a = fleet->add(Identity("/dev/vorn2ctl", ioc, 0x0072), error);
    ASSERT_TRUE(a) << error;
    a->setValue("n", std::to_string(ioc));
    a->putBlob("b") = {static_cast<uint8_t>(ioc)};
  }
  ASSERT_TRUE(fleet->save(error, true)) << error;
  ASSERT_TRUE(emu::Fleet::check(dir, error)) << error;

  struct Case {
    const char* file;
    const char* content;
  };
  // The faults are added from the last adapter to the first, and none is repaired. After the third
  // step adapters 71, 70 and 65 are all bad and the message must name 65. Putting them in rising
  // order would leave the first message in place and prove nothing about the choice.
  const Case faults[] = {
      {"adapters/71/values", "tamsel-emu-values 1\nno tab\n"},
      {"adapters/70/blobs/x%zz", ""},
      {"adapters/65/identity", "tamsel-emu-identity 1\nnode /dev/vorn2ctl\nioc 3\n"},
      {"adapters/64/values", "something else\n"},
  };
  // Goes with faults by index: says[i] must appear once faults[i] has been written.
  const char* says[] = {"adapters/71/values line 2: bad entry",
                        "adapters/70/blobs/x%zz: not a blob of this emulator",
                        "adapters/65: node and IOC number already taken",
                        "adapters/64/values: not a value list of this emulator"};
  for (size_t i = 0; i < std::size(faults); ++i) {
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the check below reads it. The blob file x%zz does not exist yet and is created by
    // opening it.
    std::ofstream(tmp / ("state/" + std::string(faults[i].file)), std::ios::trunc)
        << faults[i].content;
    // Repeated because the threads may finish in another order each time; the message must not
    // change with it.
    for (int run = 0; run < 3; ++run) {
      EXPECT_FALSE(emu::Fleet::check(dir, error)) << faults[i].file;
      EXPECT_NE(error.find(says[i]), std::string::npos) << error;
    }
    // A load has to refuse the state for the same reason as the check, so that both tell the user
    // the same thing.
    EXPECT_FALSE(emu::Fleet::load(dir, error));
    EXPECT_NE(error.find(says[i]), std::string::npos) << error;
  }
}

// Decoding and ordering of a file the emulator did not write. The escapes \x61 and \x41 stand for
// a and A and a doubled backslash for one, so the third line is key a with the value A and a
// backslash. The empty line is skipped, and of the two entries for z the later one holds.
TEST(EmuState, HandWrittenValueListsLoad) {
  TestFleet t;
  std::ofstream(t.tmp / "state/adapters/0/values", std::ios::trunc)
      << "tamsel-emu-values 1\nz\tlast?\n\\x61\t\\x41\\\\\na.b\tone\n\nz\tlast\n";
  std::string error;
  auto loaded = emu::Fleet::load(t.tmp / "state", error);
  ASSERT_TRUE(loaded) << error;
  const auto& a = *loaded->adapters()[0];
  EXPECT_EQ(a.valueKeys(""), (std::vector<std::string>{"a", "a.b", "z"}));
  EXPECT_EQ(a.value("a"), "A\\");
  EXPECT_EQ(a.value("z"), "last");
  // No value was changed since the load, yet the file must come out in the emulator's own form:
  // sorted, each key once, no empty line, and escapes just where they are needed.
  ASSERT_TRUE(loaded->save(error, true)) << error;
  std::ifstream in(t.tmp / "state/adapters/0/values");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "tamsel-emu-values 1\na\tA\\\\\na.b\tone\nz\tlast\n");
}

TEST(EmuState, MissingCorruptAndForeignStatesAreRefused) {
  TempDir tmp;
  std::string error;
  EXPECT_FALSE(emu::Fleet::load(tmp / "nothing", error));
  EXPECT_NE(error.find("no emulator state"), std::string::npos) << error;

  // One damaged file: its path below the state, the content that replaces it, and a part of the
  // message the load must give.
  struct Case {
    const char* file;
    const char* content;
    const char* says;
  };
  // The fleet has adapters 0 and 1, so 7 and 9 do not exist. A fault line ends with the number
  // from its timing and the count of requests seen. That number must be 0 for always and at least
  // 1 for nth and from. A count that has reached its firing point, as in "once 0 1" or "nth 2 2",
  // is refused, because a fault that has fired for good is dropped and not saved.
  const Case cases[] = {
      {"fleet", "something else\n", "not a state of this emulator"},
      {"fleet", "tamsel-emu-state 1\nadapter x\n", "bad entry"},
      {"fleet", "tamsel-emu-state 1\nadapter 7\n", "adapters/7/identity"},
      {"faults", "tamsel-emu-faults 1\nioctl 0 sideways EIO always 0 0\n", "unknown request kind"},
      {"faults", "tamsel-emu-faults 1\nioctl 9 any EIO always 0 0\n", "does not exist"},
      {"adapters/0/identity", "tamsel-emu-identity 1\nnode /dev/sda\n", "bad entry"},
      {"adapters/0/identity", "tamsel-emu-identity 1\nnode /dev/vorn2ctl\ndevice 99\n",
       "bad entry"},
      {"adapters/0/values", "tamsel-emu-values 1\nno tab here\n", "bad entry"},
      {"adapters/0/blobs/bad%zz", "", "blobs/bad%zz: not a blob of this emulator"},
      {"adapters/0/blobs/cut%4", "", "blobs/cut%4: not a blob of this emulator"},
      // Every kind of fault is checked as strictly as the rest of the state.
      {"faults", "tamsel-emu-faults 1\ndead 9\n", "fault for adapter 9, which does not exist"},
      {"faults", "tamsel-emu-faults 1\ndead 0\ndead 0\n", "line 3: adapter listed twice"},
      {"faults", "tamsel-emu-faults 1\nopen /dev/sda EIO\n", "/dev/sda, which is no control node"},
      {"faults", "tamsel-emu-faults 1\nopen /dev/vorn2ctl EIO\nopen /dev/vorn2ctl EACCES\n",
       "line 3: a second fault for the same node"},
      {"faults", "tamsel-emu-faults 1\nioctl 0 any EIO nth 0 0\n", "count does not fit"},
      {"faults", "tamsel-emu-faults 1\nioctl 0 any EIO from 0 0\n", "count does not fit"},
      {"faults", "tamsel-emu-faults 1\nioctl 0 any EIO always 3 0\n", "count does not fit"},
      {"faults", "tamsel-emu-faults 1\nioctl 0 any EIO once 0 1\n", "already fired"},
      {"faults", "tamsel-emu-faults 1\nioctl 0 any EIO nth 2 2\n", "already fired"},
      {"faults", "tamsel-emu-faults 1\nioctl 0 any EIO always 0 0 extra\n", "unknown fault"},
      {"adapters/0/values", "tamsel-emu-values 1\nfault.upload.status\tbanana\n",
       "values line 2: fault.upload.status: 'banana' is not a number from 0 to 32767"},
      {"adapters/0/values", "tamsel-emu-values 1\nfault.upload.status\t0x8000\n",
       "not a number from 0 to 32767"},
      {"adapters/0/values", "tamsel-emu-values 1\nfault.uplaod.status\t0x7\n",
       "unknown request kind 'uplaod'"},
      {"adapters/0/values", "tamsel-emu-values 1\nfault.config.09.00.a100.loginfo\t1\n",
       "unknown request kind"},
      {"adapters/0/values", "tamsel-emu-values 1\nfault.upload.once\t2\n",
       "not a number from 0 to 1"},
      {"adapters/0/values", "tamsel-emu-values 1\nfault.config.09.00.length\t6\n",
       "6 is not a multiple of 4"},
      {"adapters/0/values", "tamsel-emu-values 1\nfault.config.9.0.length\t4\n",
       "unknown page '9.0'"},
      {"adapters/0/values", "tamsel-emu-values 1\nfault.upload.corrupt.xor\t0x100\n",
       "not a number from 0 to 255"},
  };
  for (const auto& c : cases) {
    // A new fleet for each case, so that the damage of one case cannot cause the message another
    // one expects.
    TestFleet t;
    // Replaces the whole file, or creates it where the fleet has none, as with the oddly named
    // blobs.
    std::ofstream(t.tmp / ("state/" + std::string(c.file)), std::ios::trunc) << c.content;
    EXPECT_FALSE(emu::Fleet::load(t.tmp / "state", error)) << c.file << ": " << c.content;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

TEST(EmuState, SecondLockerWaitsThenFails) {
  TestFleet t;
  std::string error;
  emu::StateLock first;
  // Both locks live in this one process. The lock must therefore keep out a second holder even
  // there, which record locks taken with fcntl would not do, since they belong to the process as a
  // whole.
  ASSERT_TRUE(first.acquire(t.tmp / "state", 0, error)) << error;
  emu::StateLock second;
  EXPECT_FALSE(second.acquire(t.tmp / "state", 50, error));
  // Tells a lock held by someone else from other failures, such as the missing directory at the
  // end of this test.
  EXPECT_TRUE(second.busy());
  EXPECT_NE(error.find("in use by another run"), std::string::npos) << error;

  // Another process (the tool) gives up with a clear message, and gets in once it is free.
  RunResult r = Tool({"show", t.tmp / "state"}, {"TAMSEL_EMU_LOCK_TIMEOUT=0"});
  // The first lock is still held here, so the tool, with a time-out of 0, has to give up at once.
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("in use by another run"), std::string::npos) << r.err;
  // So does a traced program: its open of the node fails with EBUSY and says why.
  r = RunProgram(
      {kProbe, "info", "/dev/vorn2ctl", "0"},
      AttachedEnv({"TAMSEL_EMU_LOCK_TIMEOUT=0", "TAMSEL_EMU_STATE=" + (t.tmp / "state")}));
  EXPECT_EQ(r.out, "open /dev/vorn2ctl: EBUSY\n");
  EXPECT_NE(r.err.find("in use by another run"), std::string::npos) << r.err;
  first.release();
  // The same object whose attempt failed before is used again: a failed acquire must leave it
  // ready for another try.
  EXPECT_TRUE(second.acquire(t.tmp / "state", 0, error)) << error;
  // A directory that does not exist is an error and is not waited for.
  EXPECT_FALSE(emu::StateLock().acquire(t.tmp / "missing", 0, error));
}

// Values that would otherwise be taken silently as something else are refused with a message:
// a controller fault the tool is asked to set, a lock time-out that is not a number of seconds.
TEST(EmuState, MalformedSettingsAreRefused) {
  TestFleet t;
  const std::string dir = t.tmp / "state";
  struct SetCase {
    const char* key;
    const char* value;
    const char* says;
  };
  // The first value has a valid start and a bad end, so a parser that stops at the first strange
  // character would take it as 7. The last case shows that two families of faults have different
  // kinds: reset is one for the tool's fault command, where it names a driver request, but not for
  // a controller fault key.
  const SetCase sets[] = {
      {"fault.upload.01.status", "0x7g", "'0x7g' is not a number from 0 to 32767"},
      {"fault.config.09.00.length", "300000", "'300000' is not a number from 0 to 262140"},
      {"fault.reset.status", "0x7", "unknown request kind 'reset'"},
  };
  for (const SetCase& c : sets) {
    RunResult r = Tool({"set", dir, "--adapter", "0", c.key, c.value});
    EXPECT_NE(r.status, 0) << c.key;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // Well-formed faults of each family are taken.
  const std::pair<const char*, const char*> taken[] = {{"fault.config.0f.10.00.a1.status", "0x22"},
                                                       {"fault.download.02.loginfo", "0x1"},
                                                       {"fault.config.09.05.length", "12"},
                                                       {"fault.upload.corrupt.offset", "0x100"}};
  // Each of these is written by its own run of the tool, so every run after the first also loads
  // the faults set before it.
  for (const auto& [key, value] : taken) {
    EXPECT_EQ(Tool({"set", dir, "--adapter", "0", key, value}).status, 0) << key;
  }
  std::string error;
  // What the tool accepted must pass the strict check of a load as well; if the two disagreed, set
  // could make a state that no longer opens.
  ASSERT_TRUE(emu::Fleet::load(dir, error)) << error;

  // Covers a word, a sign, a fraction, one second above the limit of 86400, and hexadecimal, which
  // fault values may use but a time-out may not.
  for (const char* timeout : {"abc", "-1", "1.5", "86401", "0x10"}) {
    const std::string env = std::string("TAMSEL_EMU_LOCK_TIMEOUT=") + timeout;
    RunResult r = Tool({"show", dir}, {env});
    EXPECT_NE(r.status, 0) << timeout;
    EXPECT_NE(r.err.find("TAMSEL_EMU_LOCK_TIMEOUT='" + std::string(timeout) +
                         "': not a number of seconds from 0 to 86400"),
              std::string::npos)
        << r.err;
    // The program true would succeed, so a failing status comes from the tool itself.
    r = Tool({"run", dir, "--", "true"}, {env});
    EXPECT_NE(r.status, 0) << timeout;
    // A program attached by hand: its open of the node fails, and the emulator says why.
    r = RunProgram({kProbe, "info", "/dev/vorn2ctl", "0"},
                   AttachedEnv({env, "TAMSEL_EMU_STATE=" + dir}));
    // EINVAL sets a bad setting apart from a lock that is held, which gives EBUSY.
    EXPECT_EQ(r.out, "open /dev/vorn2ctl: EINVAL\n") << timeout;
    EXPECT_NE(r.err.find("not a number of seconds"), std::string::npos) << r.err;
  }
  // Zero is a valid time-out and means not to wait. The next line shows that a variable set to
  // nothing is accepted too.
  EXPECT_EQ(Tool({"show", dir}, {"TAMSEL_EMU_LOCK_TIMEOUT=0"}).status, 0);
  EXPECT_EQ(Tool({"show", dir}, {"TAMSEL_EMU_LOCK_TIMEOUT="}).status, 0);
}

// ---- faults ------------------------------------------------------------------------------------

TEST(EmuFaults, TimingForms) {
  struct Case {
    emu::FaultWhen when;
    uint32_t n;
    const char* fires;  // per request 1..6: 'x' fails, '.' passes
  };
  // The column n is the request number for nth and from and stays 0 for the other two. With nth
  // and 3, the first two requests pass, the third fails, and the rest pass because the fault is
  // then spent.
  const Case cases[] = {
      {emu::FaultWhen::Always, 0, "xxxxxx"},
      {emu::FaultWhen::Once, 0, "x....."},
      {emu::FaultWhen::Nth, 3, "..x..."},
      {emu::FaultWhen::From, 4, "...xxx"},
  };
  for (const auto& c : cases) {
    emu::FaultSet set;
    // The fault belongs to adapter 1; the last field is the number of matching requests seen so
    // far.
    set.ioctls.push_back({1, emu::RequestKind::Command, EIO, c.when, c.n, 0});
    std::string seen;
    for (int i = 0; i < 6; ++i) {
      bool changed = false;
      // These two requests come before the matching one in each round and must not be counted. If
      // they were, the count for nth 3 would reach 3 in the first round and the pattern would
      // begin with x.
      EXPECT_EQ(set.ioctlError(0, emu::RequestKind::Command, changed), 0);  // other adapter
      EXPECT_EQ(set.ioctlError(1, emu::RequestKind::Info, changed), 0);     // other kind
      int err = set.ioctlError(1, emu::RequestKind::Command, changed);
      // The first matching request alters the set in each of the timing forms, by raising the
      // count or using the fault up, so the caller must learn that the set has to be saved.
      if (i == 0) {
        EXPECT_TRUE(changed);
      }
      // Builds the pattern one character per request, so a failing case shows at a glance which
      // request behaved otherwise.
      seen += err == EIO ? 'x' : '.';
      // The counters survive a save and a load between requests.
      std::string text = set.serialize(), error;
      // The set is read back into itself before the next request, so each count has to come
      // through the text. A spent fault must be missing from that text, since parse refuses one
      // that has already fired.
      ASSERT_TRUE(set.parse(text, error)) << error;
    }
    EXPECT_EQ(seen, c.fires) << emu::FaultWhenName(c.when);
  }
}

// A signal fault names its signal at the timing asked for, fails nothing, and is kept across a
// save and a load as a line of its own; the text form refuses a signal it does not know.
TEST(EmuFaults, SignalFaultsPrecedeTheRequestAndFailNothing) {
  emu::FaultSet set;
  // The errno field is 0: what this fault does is given by its signal, set on the next line. It is
  // due at the second command request for adapter 0.
  emu::IoctlFault fault{0, emu::RequestKind::Command, 0, emu::FaultWhen::Nth, 2, 0};
  fault.signal = SIGTERM;
  set.ioctls.push_back(fault);
  std::string seen;
  for (int i = 0; i < 3; ++i) {
    bool changed = false;
    int signal = 0;
    // The result is the errno and stays 0 even in the round where the signal is due; the signal
    // comes back through the last argument. TimingForms leaves that argument out, so it is
    // optional.
    EXPECT_EQ(set.ioctlError(0, emu::RequestKind::Command, changed, &signal), 0);
    seen += signal == SIGTERM ? 's' : '.';
    std::string text = set.serialize(), error;
    // After one request the line reads adapter 0, kind command, the signal, nth with 2, and 1
    // seen. The leading newline in the search ensures that the entry starts a line of its own.
    if (i == 0) {
      EXPECT_NE(text.find("\nsignal 0 command SIGTERM nth 2 1\n"), std::string::npos) << text;
    }
    ASSERT_TRUE(set.parse(text, error)) << error;
  }
  EXPECT_EQ(seen, ".s.");
  // The fault fired in the second round and the third round's text no longer held it, so the
  // reloaded set is empty.
  EXPECT_TRUE(set.ioctls.empty());
  std::string error;
  EXPECT_FALSE(set.parse("tamsel-emu-faults 1\nsignal 0 command SIGKILL always 0 0\n", error));
  EXPECT_NE(error.find("unknown signal"), std::string::npos) << error;
  // A signal may be given by its full name, without the SIG, or by number; SIGINT is 2 on Linux.
  for (const char* name : {"SIGINT", "INT", "2"}) {
    EXPECT_EQ(emu::ParseSignal(name), SIGINT) << name;
  }
  EXPECT_EQ(emu::ParseSignal("SIGKILL"), std::nullopt);
}

TEST(EmuFaults, ToolSetsFaultsThatFireThroughTheDriver) {
  TestFleet t;
  const std::string dir = t.tmp / "state";
  ASSERT_EQ(
      Tool({"fault", dir, "--adapter", "1", "--ioctl", "info", "--errno", "EIO", "--nth", "2"})
          .status,
      0);
  // The fleet has no adapter behind this node, yet an open fault may be set on it, since it is one
  // of the known control nodes. A path such as /dev/sda is refused as no control node.
  ASSERT_EQ(Tool({"fault", dir, "--node", "/dev/vorn2ctl_fd", "--open-errno", "EACCES"}).status, 0);
  RunResult bad = Tool({"fault", dir, "--adapter", "5", "--ioctl", "info", "--errno", "EIO"});
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("no adapter 5"), std::string::npos) << bad.err;

  std::string error;
  auto fleet = emu::Fleet::load(dir, error);
  ASSERT_TRUE(fleet) << error;
  // The fault wins over the missing adapter: without it this node would give ENOENT, as the node
  // two lines further down does.
  EXPECT_EQ(emu::DriverOpen(*fleet, "/dev/vorn2ctl_fd"), EACCES);
  EXPECT_EQ(emu::DriverOpen(*fleet, "/dev/vorn2ctl"), 0);
  EXPECT_EQ(emu::DriverOpen(*fleet, "/dev/vorn3ctl"), ENOENT);
  // Sends one information request with a fresh block each time, so nothing an earlier answer wrote
  // can reach the next request.
  auto info = [&](uint32_t ioc) {
    emu::abi::IocInfo block{};
    block.hdr.iocNumber = ioc;
    block.hdr.maxDataSize = sizeof block;
    return emu::DriverIoctl(*fleet, "/dev/vorn2ctl", emu::abi::kCodeIocInfo, &block);
  };
  // The fault is set for the second information request to adapter 1. The request to adapter 0 in
  // between does not count, so the sequence for adapter 1 is pass, EIO, pass.
  EXPECT_EQ(info(1), 0);
  EXPECT_EQ(info(0), 0);
  EXPECT_EQ(info(1), EIO);
  EXPECT_EQ(info(1), 0);
  // Written back before the tool changes the same directory, and the object is then dropped, so
  // the check after --clear works on a fresh load and not on faults still held in memory.
  ASSERT_TRUE(fleet->save(error)) << error;
  fleet.reset();

  ASSERT_EQ(Tool({"fault", dir, "--clear"}).status, 0);
  fleet = emu::Fleet::load(dir, error);
  ASSERT_TRUE(fleet) << error;
  EXPECT_TRUE(fleet->faults().empty());
}

// ---- requests ----------------------------------------------------------------------------------

TEST(EmuDriver, IocInformationAndMapping) {
  TestFleet t;
  auto& a0 = *t.fleet->adapters()[0];
  a0.mutableIdentity().device = 2;
  a0.mutableIdentity().function = 1;
  // Device handle 0x0009 sits at bus 0, target 5. The target is written in hexadecimal on purpose,
  // as values may take either form. This one device is what numDevices counts below.
  a0.setValue("device.0009.bus", "0");
  a0.setValue("device.0009.target", "0x5");
  emu::abi::IocInfo info{};
  info.hdr.iocNumber = 0;
  info.hdr.maxDataSize = sizeof info;
  ASSERT_EQ(emu::DriverIoctl(*t.fleet, "/dev/vorn2ctl", emu::abi::kCodeIocInfo, &info), 0);
  EXPECT_EQ(info.pciId, 0x0072u);
  EXPECT_EQ(info.hwRev, 2u);
  EXPECT_EQ(info.subSystemVendor, 0x1000u);
  EXPECT_EQ(info.subSystemDevice, 0x3020u);
  // The location packs the bus from bit 8 up, the function from bit 5 and the device in the low
  // five bits: bus 3, function 1 and device 2 give 0x300 + 0x20 + 0x2 = 0x322.
  EXPECT_EQ(info.pciLocation, (3u << 8) | (1u << 5) | 2u);
  EXPECT_EQ(info.numDevices, 1u);
  EXPECT_STREQ(info.driverVersion, "1.2.3");
  // IOC numbers 0 and 1 exist behind this node, so 2 is the first one missing. The request after
  // it goes to a node with no adapter at all and gets the same ENODEV.
  info.hdr.iocNumber = 2;
  EXPECT_EQ(emu::DriverIoctl(*t.fleet, "/dev/vorn2ctl", emu::abi::kCodeIocInfo, &info), ENODEV);
  EXPECT_EQ(emu::DriverIoctl(*t.fleet, "/dev/vorn2ctl_fd", emu::abi::kCodeIocInfo, &info), ENODEV);

  struct MapCase {
    uint32_t bus, target;
    uint16_t handle;
    int err;
    uint32_t wantBus, wantTarget;
    uint16_t wantHandle;
  };
  // All ones in bus and target, or 0xFFFF as the handle, mark the side the caller wants filled in.
  // One side must be given: bus 0 and target 5 yield handle 9, and handle 9 yields 0 and 5. A
  // device nobody knows is no error; the request succeeds and the open side keeps its ones. Both
  // sides or neither is EINVAL, with the block unchanged.
  const MapCase cases[] = {
      {0, 5, 0xFFFF, 0, 0, 5, 0x0009},
      {0xFFFFFFFF, 0xFFFFFFFF, 0x0009, 0, 0, 5, 0x0009},
      {0, 6, 0xFFFF, 0, 0, 6, 0xFFFF},  // unknown device
      {0xFFFFFFFF, 0xFFFFFFFF, 0x0042, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0x0042},
      {0, 5, 0x0009, EINVAL, 0, 5, 0x0009},  // both sides given
      {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF, EINVAL, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF},
  };
  for (const auto& c : cases) {
    emu::abi::BusTarget m{};
    m.hdr.maxDataSize = sizeof m;
    m.bus = c.bus;
    m.targetId = c.target;
    m.devHandle = c.handle;
    EXPECT_EQ(emu::DriverIoctl(*t.fleet, "/dev/vorn2ctl", emu::abi::kCodeBusTarget, &m), c.err);
    EXPECT_EQ(m.bus, c.wantBus);
    EXPECT_EQ(m.targetId, c.wantTarget);
    EXPECT_EQ(m.devHandle, c.wantHandle);
  }
}

// A command block with a 12-byte IOC facts frame, as a client builds it.
struct CommandBlock {
  std::vector<uint8_t> bytes;
  // Filled with a pattern, so a test can tell a reply the driver wrote from a buffer it left
  // alone.
  std::vector<uint8_t> reply = std::vector<uint8_t>(64, 0xEE);
  std::vector<uint8_t> in = std::vector<uint8_t>(32, 0xEE);
  // The fixed part of the block, kept as a typed struct that a test alters before it calls build.
  emu::abi::CommandNative head{};
  uint32_t msgBytes = 12;

  CommandBlock() {
    head.hdr.maxDataSize = sizeof head;
    head.timeout = 10;
    // The address points into this object's own reply vector. A copy of the object would still
    // name the buffer of the original, so each test makes its own block and uses it in place.
    head.replyFrameBufPtr = reinterpret_cast<uintptr_t>(reply.data());
    head.maxReplyBytes = 64;
    // The offset is counted in 4-byte words, so the 12-byte message gives 3. It also tells the
    // driver how long the message is.
    head.dataSgeOffset = msgBytes / 4;
  }
  // Lays the block out anew from head on every call, so changes to head must come first. The
  // pointer it returns is good until the next build or the end of the object.
  void* build() {
    // Leaves 256 zeroed bytes or more for the frame, which covers the longest message accepted
    // below: 64 words of 4 bytes.
    bytes.assign(sizeof head + 256, 0);
    std::memcpy(bytes.data(), &head, offsetof(emu::abi::CommandNative, frame));
    // Byte 3 of the frame holds the function code, 0x03 for IOC facts. A reply carries it in the
    // same place, which is why the tests look at reply[3].
    bytes[offsetof(emu::abi::CommandNative, frame) + 3] = 0x03;
    return bytes.data();
  }
};

// A change to a well-formed command block, and the errno the driver must answer it with.
struct CommandCase {
  const char* what;
  // A plain function pointer; the lambdas in the tables can be stored here because they capture
  // nothing.
  void (*change)(CommandBlock&);
  int err;
};

TEST(EmuDriver, CommandArgumentChecks) {
  TestFleet t;
  // Each entry spoils one thing in a valid block. The offset 0x40000001 stands for a length that
  // wraps: times 4 it is 0x100000004, which cut to 32 bits is 4 and would pass for a short
  // message. The last entry shows that address 0 is accepted when its length is 0 as well.
  const CommandCase cases[] = {
      {"valid", [](CommandBlock&) {}, 0},
      {"32-bit size field", [](CommandBlock& c) { c.head.hdr.maxDataSize = 56; }, EINVAL},
      {"no message", [](CommandBlock& c) { c.head.dataSgeOffset = 0; }, EINVAL},
      {"message too long", [](CommandBlock& c) { c.head.dataSgeOffset = 65; }, EINVAL},
      {"huge offset", [](CommandBlock& c) { c.head.dataSgeOffset = 0x40000001; }, EINVAL},
      {"reply too big", [](CommandBlock& c) { c.head.maxReplyBytes = 16u * 1024 * 1024 + 1; },
       EINVAL},
      {"data-out too big",
       [](CommandBlock& c) {
         c.head.dataOutSize = 0xFFFFFFFF;
         // Not 0, so that an errno of EFAULT for a missing address is not what the case is about;
         // the size must be refused as EINVAL before the address is used.
         c.head.dataOutBufPtr = 1;
       },
       EINVAL},
      {"reply address 0", [](CommandBlock& c) { c.head.replyFrameBufPtr = 0; }, EFAULT},
      {"data-in address 0", [](CommandBlock& c) { c.head.dataInSize = 32; }, EFAULT},
      {"data-out address 0", [](CommandBlock& c) { c.head.dataOutSize = 4; }, EFAULT},
      {"sense address 0", [](CommandBlock& c) { c.head.maxSenseBytes = 18; }, EFAULT},
      {"no controller", [](CommandBlock& c) { c.head.hdr.iocNumber = 7; }, ENODEV},
      {"no reply wanted",
       [](CommandBlock& c) {
         c.head.replyFrameBufPtr = 0;
         c.head.maxReplyBytes = 0;
       },
       0},
  };
  for (const auto& c : cases) {
    CommandBlock block;
    c.change(block);
    void* arg = block.build();
    EXPECT_EQ(emu::DriverIoctl(*t.fleet, "/dev/vorn2ctl", emu::abi::kCodeCommand, arg), c.err)
        << c.what;
    // A refused request must not have written to the caller's buffer, so the whole fill pattern
    // has to be there still.
    if (c.err != 0) {
      EXPECT_EQ(block.reply, std::vector<uint8_t>(64, 0xEE)) << c.what << ": reply touched";
    }
  }
  CommandBlock ok;
  ASSERT_EQ(emu::DriverIoctl(*t.fleet, "/dev/vorn2ctl", emu::abi::kCodeCommand, ok.build()), 0);
  EXPECT_EQ(ok.reply[3], 0x03) << "the reply names the function asked for";
}

// Addresses that are not the caller's memory fail as a missing address does (where the system
// lets the driver check them).
TEST(EmuDriver, CommandAddressesOutsideTheCallersMemory) {
  TestFleet t;
  char probe = 0;
  struct iovec l {
    &probe, 1
  };
  struct iovec r {
    &probe, 1
  };
  // Tries the system call on this very process, one byte onto itself. Where that is refused, a bad
  // address cannot be checked ahead of its use and would end the test program, so the whole body
  // is left out.
  if (::process_vm_readv(::getpid(), &l, 1, &r, 1, 0) == 1) {
    // Address 16 is not 0, so it passes a plain check for null, but it lies in the lowest page,
    // which a process does not normally have mapped.
    const CommandCase unmapped[] = {
        {"reply unmapped", [](CommandBlock& c) { c.head.replyFrameBufPtr = 16; }, EFAULT},
        {"data-in unmapped",
         [](CommandBlock& c) {
           c.head.dataInSize = 8;
           c.head.dataInBufPtr = 16;
         },
         EFAULT},
        {"data-out unmapped",
         [](CommandBlock& c) {
           c.head.dataOutSize = 8;
           c.head.dataOutBufPtr = 16;
         },
         EFAULT},
    };
    for (const auto& c : unmapped) {
      CommandBlock block;
      c.change(block);
      EXPECT_EQ(emu::DriverIoctl(*t.fleet, "/dev/vorn2ctl", emu::abi::kCodeCommand, block.build()),
                c.err)
          << c.what;
    }
    EXPECT_EQ(emu::DriverIoctl(*t.fleet, "/dev/vorn2ctl", emu::abi::kCodeIocInfo,
                               reinterpret_cast<void*>(16)),
              EFAULT);

    // A block that ends with its frame where the caller's memory ends is read all the same;
    // one whose frame would go on past that end is refused.
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    // Two pages, of which the second is then made inaccessible. That puts an exact end to the
    // readable memory: one byte past end - 1 faults.
    void* map =
        ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    uint8_t* end = static_cast<uint8_t*>(map) + page;
    ASSERT_EQ(::mprotect(end, page, PROT_NONE), 0);
    constexpr size_t kFixed = offsetof(emu::abi::CommandNative, frame);
    // The message is 12 bytes long. With room for 12 the block ends exactly at the border and is
    // served; with room for 8 the last four bytes of the message would lie in the closed page, and
    // the answer is EFAULT.
    for (size_t room : {kFixed + 12, kFixed + 8}) {
      CommandBlock edge;
      // Copies the first room bytes of a well-formed block so that the last of them is the last
      // accessible byte. The reply address inside still points to edge.reply, which is where the
      // next checks look.
      std::memcpy(end - room, edge.build(), room);
      EXPECT_EQ(emu::DriverIoctl(*t.fleet, "/dev/vorn2ctl", emu::abi::kCodeCommand, end - room),
                room == kFixed + 12 ? 0 : EFAULT)
          << room;
      EXPECT_EQ(edge.reply[3], room == kFixed + 12 ? 0x03 : 0xEE) << room;
    }
    ::munmap(map, 2 * page);
    EXPECT_EQ(emu::DriverIoctl(*t.fleet, "/dev/vorn2ctl", emu::abi::kCodeCommand,
                               reinterpret_cast<void*>(16)),
              EFAULT);
  }
}

// Where the system refuses the checked copies (here a filter in a child process makes them fail
// as a locked-down host does), the driver copies plainly: a block that ends with its frame where
// the caller's memory ends is still served, and nothing is read past that end.
TEST(EmuDriver, PlainCopiesReadNothingPastTheCallersBlock) {
  TestFleet t;
  // A seccomp filter cannot be taken off again, so it is put on a child and the test process keeps
  // its system calls. The child works on its own copy of the fleet made above.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Loads the system call number and compares it twice. A match on process_vm_readv skips two
    // instructions and a match on process_vm_writev skips one, and both land on the last line,
    // which returns EPERM. Other calls fall through to the line that allows them. Adding an
    // instruction means adjusting these jump counts.
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_process_vm_readv, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_process_vm_writev, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
    };
    struct sock_fprog program {
      static_cast<unsigned short>(std::size(filter)), filter
    };
    // The kernel lets a process without privileges install a filter once it has given up gaining
    // new ones, so the order of these two calls matters. The exit codes 2 to 5 tell the parent
    // which step failed. _exit is used so that the child neither runs the destructors, which would
    // remove the parent's directory, nor goes on with the remaining tests.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
      ::_exit(2);
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    void* map =
        ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) ::_exit(3);
    uint8_t* end = static_cast<uint8_t*>(map) + page;
    if (::mprotect(end, page, PROT_NONE) != 0) ::_exit(4);
    constexpr size_t kFixed = offsetof(emu::abi::CommandNative, frame);
    CommandBlock edge;
    // The same layout as in the test before: the block's last byte is the last accessible one, so
    // a copy of a fixed, larger size would fault here.
    std::memcpy(end - (kFixed + 12), edge.build(), kFixed + 12);
    const int err =
        emu::DriverIoctl(*t.fleet, "/dev/vorn2ctl", emu::abi::kCodeCommand, end - (kFixed + 12));
    ::_exit(err == 0 && edge.reply[3] == 0x03 ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A read past the border would kill the child by a signal, so a normal exit is checked first and
  // the signal is named if there was one.
  ASSERT_TRUE(WIFEXITED(status)) << "the request ended the process (signal "
                                 << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(EmuDriver, UnknownRequests) {
  TestFleet t;
  // Requests the driver does not know.
  CommandBlock other;
  // Picks whichever of the 32-bit and 64-bit command codes is not the one native to this build, so
  // the test holds for either kind.
  EXPECT_EQ(emu::DriverIoctl(*t.fleet, "/dev/vorn2ctl",
                             emu::abi::kCodeCommand32 == emu::abi::kCodeCommand
                                 ? emu::abi::kCodeCommand64
                                 : emu::abi::kCodeCommand32,
                             other.build()),
            EINVAL);
  // An unknown request is answered in two ways: this code with EINVAL, and the terminal request
  // below with ENOTTY, the errno by which isatty learns that a descriptor is no terminal.
  EXPECT_EQ(emu::DriverIoctl(*t.fleet, "/dev/vorn2ctl", 0xC0484C15, other.build()), EINVAL);
  EXPECT_EQ(emu::DriverIoctl(*t.fleet, "/dev/vorn2ctl", 0x5401 /* TCGETS */, other.build()),
            ENOTTY);
  EXPECT_EQ(emu::DriverIoctl(*t.fleet, "/dev/vorn2ctl", emu::abi::kCodeIocInfo, nullptr), EFAULT);
}

TEST(EmuDriver, DeadControllerAndCommandFaults) {
  TestFleet t;
  // Marks adapter 1 as dead while adapter 0 gets a fault that fires once, so the two kinds are
  // tested side by side without meeting.
  t.fleet->faults().dead.push_back(1);
  t.fleet->faults().ioctls.push_back(
      {0, emu::RequestKind::Command, EBUSY, emu::FaultWhen::Once, 0, 0});
  CommandBlock c0, c1;
  c1.head.hdr.iocNumber = 1;
  EXPECT_EQ(emu::DriverIoctl(*t.fleet, "/dev/vorn2ctl", emu::abi::kCodeCommand, c0.build()), EBUSY);
  // The fault was used up by the first request, so the same command now succeeds.
  EXPECT_EQ(emu::DriverIoctl(*t.fleet, "/dev/vorn2ctl", emu::abi::kCodeCommand, c0.build()), 0);
  // A dead controller still has a driver in front of it: commands time out and a reset fails with
  // EIO, but the information request further down is answered, as it does not need the controller.
  EXPECT_EQ(emu::DriverIoctl(*t.fleet, "/dev/vorn2ctl", emu::abi::kCodeCommand, c1.build()),
            ETIMEDOUT);
  emu::abi::IocInfo info{};
  info.hdr.iocNumber = 1;
  info.hdr.maxDataSize = sizeof info;
  EXPECT_EQ(emu::DriverIoctl(*t.fleet, "/dev/vorn2ctl", emu::abi::kCodeIocInfo, &info), 0);
  emu::abi::HardReset reset{};
  reset.hdr.iocNumber = 1;
  EXPECT_EQ(emu::DriverIoctl(*t.fleet, "/dev/vorn2ctl", emu::abi::kCodeHardReset, &reset), EIO);
}

// ---- the preload object and the tool ----------------------------------------------------------------

TEST(EmuRun, DefaultFleetThroughThePreloadObject) {
  TempDir tmp;
  const std::string dir = tmp / "state";
  ASSERT_EQ(Tool({"init", dir}).status, 0);
  // A second init on the same directory must fail and leave the fleet to the tests below, which
  // expect it in its default form.
  RunResult again = Tool({"init", dir});
  EXPECT_NE(again.status, 0);
  EXPECT_NE(again.err.find("already holds"), std::string::npos) << again.err;

  const std::string transcript = tmp / "transcript.txt";
  RunResult r = Tool({"run", dir, "--transcript", transcript, "--", kProbe, "info", "/dev/vorn2ctl",
                      "0", "1", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "ioc 0: device=0x0072 rev=2 subsystem=0x1000:0x3020 location=0x00000300 segment=0 "
            "driver=20.100.00.00\n"
            "ioc 1: device=0x0081 rev=3 subsystem=0x1000:0x3050 location=0x00008400 segment=0 "
            "driver=20.100.00.00\n"
            "ioc 2: ENODEV\n");
  std::string lines = ReadFile(transcript);
  EXPECT_NE(lines.find("/dev/vorn2ctl info ioc=0 -> ok device=0x0072"), std::string::npos) << lines;
  EXPECT_NE(lines.find("/dev/vorn2ctl info ioc=2 -> ENODEV\n"), std::string::npos) << lines;

  r = Tool({"run", dir, "--", kProbe, "info", "/dev/vorn2ctl_fd", "0"});
  // The default fleet has no adapter behind this node, and a node with none is not there at all,
  // hence ENOENT at the open and not ENODEV at a request.
  EXPECT_EQ(r.out, "open /dev/vorn2ctl_fd: ENOENT\n");
  r = Tool({"run", dir, "--", kProbe, "opens", "/dev/vorn2ctl"});
  EXPECT_EQ(r.out, "answered 8 closed 8\n") << r.err;
  // A node's descriptor is /dev/null's, even after the program closed everything it had not
  // opened itself and took the lowest descriptors for its own files.
  std::ofstream(tmp / "own-file") << "own data";
  for (const char* how : {"close-all", "close-range"}) {
    r = Tool({"run", dir, "--", kProbe, how, "/dev/vorn2ctl", tmp / "own-file"});
    EXPECT_EQ(r.out, "files read 128, node reads 0, distinct\n") << how << ": " << r.err;
  }

  r = Tool({"run", dir, "--transcript", transcript, "--", kProbe, "facts", "/dev/vorn2ctl", "1"});
  // Compares the fixed start of the line, 22 characters, and leaves out the status that follows.
  EXPECT_EQ(r.out.substr(0, 22), "facts: function=0x03 s") << r.out << r.err;
  lines = ReadFile(transcript);
  // The transcript gives the message in bytes and the offset in words: 12 bytes are 3 words of 4.
  // The three buffers the probe did not supply are listed after null=.
  EXPECT_NE(
      lines.find("/dev/vorn2ctl command ioc=1 function=0x03 msg=12 sgl=3 timeout=10 reply=64 in=0 "
                 "out=0 sense=0 null=in,out,sense -> ok status="),
      std::string::npos)
      << lines;

  // A fault set from the command line reaches the traced program, and a fault that fires once
  // stays spent in the next run.
  ASSERT_EQ(
      Tool({"fault", dir, "--adapter", "0", "--ioctl", "reset", "--errno", "EIO", "--once"}).status,
      0);
  r = Tool({"run", dir, "--transcript", transcript, "--", kProbe, "reset", "/dev/vorn2ctl", "0"});
  EXPECT_EQ(r.out, "reset: EIO\n") << r.err;
  EXPECT_NE(ReadFile(transcript).find("/dev/vorn2ctl reset ioc=0 -> EIO (fault)\n"),
            std::string::npos);
  // A new process with the same state: the reset succeeds because the first run saved the fault as
  // spent.
  r = Tool({"run", dir, "--", kProbe, "reset", "/dev/vorn2ctl", "0"});
  EXPECT_EQ(r.out, "reset: ok\n") << r.err;

  RunResult show = Tool({"show", dir});
  EXPECT_EQ(show.status, 0);
  EXPECT_NE(show.out.find("adapter 1: /dev/vorn2ctl IOC 1"), std::string::npos) << show.out;
  // A spent fault is removed and not kept with its count, so show has none to list.
  EXPECT_NE(show.out.find("faults: none"), std::string::npos) << show.out;
}

// Every file under dir with its content, by relative path.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file())
      files[std::filesystem::relative(entry.path(), dir).string()] = ReadFile(entry.path());
  }
  return files;
}

TEST(EmuRun, ClosedStandardDescriptorsAreNeverTakenByTheState) {
  TempDir tmp;
  const std::string dir = tmp / "state";
  ASSERT_EQ(Tool({"init", dir}).status, 0);
  // The commands below just ask for information, so a run that behaves leaves each file of the
  // state exactly as it is here.
  const auto before = Snapshot(dir);
  struct Case {
    std::vector<std::string> command;
    bool fails;  // the program must fail: its output could not be written
  };
  const Case cases[] = {
      // A client of the driver that prints after opening a node: its lines go nowhere, and
      // none into the state's lock or files.
      {{kProbe, "info", "/dev/vorn2ctl", "0", "1"}, false},
#ifdef TAMSEL_BIN
      {{TAMSEL_BIN, "-listall"}, true},
      {{TAMSEL_BIN, "-list"}, true},
#endif
  };
  for (const Case& c : cases) {
    testsupport::Process p{{kTool, "run", dir, "--"}};
    p.argv.insert(p.argv.end(), c.command.begin(), c.command.end());
    p.inputFromNull = true;
    // With 1 and 2 closed, the next files a process opens get those numbers. If the state's lock
    // or a state file took one of them, the program's ordinary output would be written into the
    // state.
    p.closed = {STDOUT_FILENO, STDERR_FILENO};
    RunResult r = testsupport::RunProcess(p);
    if (c.fails) {
      EXPECT_NE(r.status, 0) << c.command[1];
    }
    EXPECT_EQ(r.out, "") << c.command[1];
    const auto after = Snapshot(dir);
    std::string changed;
    // Finds files that are new or altered; the loop after it finds those that are gone. The names
    // are gathered into one string, so a failure lists them together.
    for (const auto& [name, content] : after) {
      auto it = before.find(name);
      if (it == before.end() || it->second != content) changed += " " + name;
    }
    for (const auto& entry : before) {
      if (!after.count(entry.first)) changed += " " + entry.first + "(gone)";
    }
    EXPECT_EQ(changed, "") << c.command[1];
  }
}

TEST(EmuRun, OtherFilesAreUntouched) {
  TempDir tmp;
  const std::string dir = tmp / "state";
  ASSERT_EQ(Tool({"init", dir}).status, 0);
  std::string content;
  // Comes to 48890 bytes, more than a program is likely to move in one read, so repeated reads and
  // writes pass through the preload object.
  for (int i = 0; i < 5000; ++i)
    content += "line " + std::to_string(i) + "\n";
  std::ofstream(tmp / "in.txt") << content;
  RunResult r = Tool({"run", dir, "--", "cat", tmp / "in.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, content);
  r = Tool({"run", dir, "--", "cp", tmp / "in.txt", tmp / "out.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(tmp / "out.txt"), content);
  // The probe ends with the number it is given, and the tool has to pass that on as its own
  // status.
  r = Tool({"run", dir, "--", kProbe, "exit", "3"});
  EXPECT_EQ(r.status, 3) << "the command's exit status";
}

TEST(EmuRun, BadStatesPresentNoNode) {
  TempDir tmp;
  // The tool refuses a missing or corrupt state ...
  RunResult r = Tool({"run", tmp / "none", "--", "true"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("no emulator state"), std::string::npos) << r.err;
  ASSERT_EQ(Tool({"init", tmp / "bad"}).status, 0);
  // The init before this made a whole state, so the identity file is the one thing wrong with it.
  std::ofstream(tmp / "bad/adapters/0/identity", std::ios::trunc) << "garbage\n";
  r = Tool({"show", tmp / "bad"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("identity"), std::string::npos) << r.err;
  // ... and the preload object then shows no node, without disturbing the program.
  for (const char* state : {"none", "bad"}) {
    // Attached by hand, because the tool would refuse the state before the program started. The
    // open fails as it would on a machine without the driver.
    r = RunProgram({kProbe, "info", "/dev/vorn2ctl", "0"},
                   AttachedEnv({"TAMSEL_EMU_STATE=" + (tmp / state)}));
    EXPECT_EQ(r.status, 1) << state;
    EXPECT_EQ(r.out, "open /dev/vorn2ctl: ENOENT\n") << state;
  }
  // With a transcript, the reason is written there.
  r = RunProgram({kProbe, "info", "/dev/vorn2ctl", "0"},
                 AttachedEnv({"TAMSEL_EMU_STATE=" + (tmp / "bad"),
                              "TAMSEL_EMU_TRANSCRIPT=" + (tmp / "t.txt")}));
  EXPECT_EQ(r.out, "open /dev/vorn2ctl: ENOENT\n");
  EXPECT_NE(ReadFile(tmp / "t.txt").find("tamsel-emu: no control nodes: "), std::string::npos);
}

TEST(EmuRun, PreloadFromTheEnvironmentAndSavingAtExit) {
  TempDir tmp;
  const std::string dir = tmp / "state";
  ASSERT_EQ(Tool({"init", dir}).status, 0);
  // LD_PRELOAD from outside (as CTest would set it); the program names the state itself.
  RunResult r = RunProgram({kProbe, "setenv", dir, "/dev/vorn2ctl", "1"}, AttachedEnv());
  EXPECT_EQ(r.out.substr(0, 20), "ioc 1: device=0x0081") << r.out << r.err;

  // An existing LD_PRELOAD stays first.
  r = Tool({"run", dir, "--", kProbe, "getenv", "LD_PRELOAD"},
           {"ASAN_OPTIONS=verify_asan_link_order=0", "LD_PRELOAD=libm.so.6"});
  // The emulator's own object follows after a colon, by its absolute path, hence the slash at the
  // end of the expected text.
  EXPECT_EQ(r.out.substr(0, 11), "libm.so.6:/") << r.out;

  // A program that exits with the node still open has its changes saved (here a fault's count).
  ASSERT_EQ(
      Tool({"fault", dir, "--adapter", "0", "--ioctl", "reset", "--errno", "EIO", "--from", "100"})
          .status,
      0);
  r = Tool({"run", dir, "--", kProbe, "leave-open", "/dev/vorn2ctl", "0"});
  EXPECT_EQ(r.out, "reset: ok\n") << r.err;
  r = Tool({"show", dir});
  // The count of 1 can only come from the run above, which never closed the node.
  EXPECT_NE(r.out.find("reset requests fail with EIO (from request 100 on), 1 seen"),
            std::string::npos)
      << r.out;
}

TEST(EmuRun, AddSetAndUnset) {
  TempDir tmp;
  const std::string dir = tmp / "state";
  ASSERT_EQ(Tool({"init", "--empty", dir}).status, 0);
  RunResult r = Tool({"add", dir, "--node", "/dev/vorn3ctl", "--ioc", "4", "--device-id", "0x0097",
                      "--revision", "1", "--subsystem", "0x1000:0x3090", "--pci", "0001:5e:1f.7",
                      "--profile", "empty"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The same node and IOC number a second time is refused.
  EXPECT_NE(
      Tool({"add", dir, "--node", "/dev/vorn3ctl", "--ioc", "4", "--device-id", "0x0097"}).status,
      0);
  // The device part of a PCI location has five bits, so 1f is its highest value and 20 is out of
  // range.
  EXPECT_NE(Tool({"add", dir, "--node", "/dev/vorn3ctl", "--ioc", "5", "--device-id", "0x0097",
                  "--pci", "5e:20.0"})
                .status,
            0);
  ASSERT_EQ(Tool({"set", dir, "--adapter", "0", "device.0009.product", "two words"}).status, 0);
  r = Tool({"run", dir, "--", kProbe, "info", "/dev/vorn3ctl", "4"});
  // The location is 0x5E00 for the bus, 7 shifted left by 5 (0xE0) for the function and 0x1F for
  // the device, together 0x5EFF. The segment is reported on its own.
  EXPECT_EQ(r.out,
            "ioc 4: device=0x0097 rev=1 subsystem=0x1000:0x3090 location=0x00005EFF segment=1 "
            "driver=20.100.00.00\n");
  r = Tool({"run", dir, "--", kProbe, "info", "/dev/vorn2ctl", "0"});
  EXPECT_EQ(r.out, "open /dev/vorn2ctl: ENOENT\n");

  std::string error;
  {
    // Loaded in a block of its own, so this fleet is gone before the tool changes the directory
    // again.
    auto fleet = emu::Fleet::load(dir, error);
    ASSERT_TRUE(fleet) << error;
    EXPECT_EQ(fleet->adapters()[0]->value("device.0009.product"), "two words");
  }
  // Blobs from the command line: replaced, overlaid at an offset, erased.
  ASSERT_EQ(Tool({"blob", dir, "--adapter", "0", "region.x", "--hex", "01 02"}).status, 0);
  // The blob is two bytes long and the new byte goes to offset 4, so the blob grows and the gap is
  // filled with zeros: 01 02 00 00 ff.
  ASSERT_EQ(Tool({"blob", dir, "--adapter", "0", "region.x", "--hex", "ff", "--at", "4"}).status,
            0);
  // Three hexadecimal digits do not make whole bytes, so the command fails and the blob stays as
  // it was.
  EXPECT_NE(Tool({"blob", dir, "--adapter", "0", "region.x", "--hex", "123"}).status, 0);
  {
    auto fleet = emu::Fleet::load(dir, error);
    ASSERT_TRUE(fleet) << error;
    ASSERT_NE(fleet->adapters()[0]->blob("region.x"), nullptr);
    EXPECT_EQ(*fleet->adapters()[0]->blob("region.x"), (std::vector<uint8_t>{1, 2, 0, 0, 0xFF}));
  }
  ASSERT_EQ(Tool({"blob", dir, "--adapter", "0", "region.x", "--erase"}).status, 0);
  // Erasing what is no longer there is an error, so a mistyped name does not pass unnoticed. unset
  // is held to the same rule below.
  EXPECT_NE(Tool({"blob", dir, "--adapter", "0", "region.x", "--erase"}).status, 0);

  ASSERT_EQ(Tool({"unset", dir, "--adapter", "0", "device.0009.product"}).status, 0);
  EXPECT_NE(Tool({"unset", dir, "--adapter", "0", "device.0009.product"}).status, 0);
  auto fleet = emu::Fleet::load(dir, error);
  ASSERT_TRUE(fleet) << error;
  EXPECT_FALSE(fleet->adapters()[0]->value("device.0009.product"));
}

// The tool's command line: both option forms, --help at every level, --version, the exit
// statuses (0 success, 1 failure, 2 usage error) and the checks of add and set.
TEST(EmuTool, CommandLine) {
  TempDir tmp;
  const std::string dir = tmp / "state";
  ASSERT_EQ(Tool({"init", dir}).status, 0);
  // The cases run in this order on one state and build on each other: the location taken by the
  // default fleet is refused, the adapters added stay, and the phy.3.rate that unset removes was
  // set a few cases before. A new case belongs where the state fits it.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;  // a line standard output must hold (empty: none)
    std::string err;  // a line standard error must hold (empty: none)
  } cases[] = {
      {{"--version"}, 0, "tamsel-emu (Tamsel) 1.0.0", ""},
      {{"--help"},
       0,
       "  tamsel-emu blob DIR --adapter N NAME (--file FILE | --hex HEX | --erase) "
       "[--at OFFSET]",
       ""},
      {{"add", "--help"},
       0,
       "  tamsel-emu add DIR --node PATH --ioc N --device-id ID [--revision R]",
       ""},
      {{"fault", dir, "--help"}, 0, "  tamsel-emu fault DIR --clear", ""},
      {{"frob"}, 2, "", "tamsel-emu: unknown command frob"},
      {{"--frob"}, 2, "", "tamsel-emu: unknown option --frob"},
      {{"add", dir, "--nodes", "x"}, 2, "", "tamsel-emu: add: unknown option --nodes"},
      {{"add", dir, "--ioc"}, 2, "", "tamsel-emu: add: --ioc needs a value"},
      {{"show"}, 2, "", "tamsel-emu: show: give one directory"},
      {{"show", (tmp / "none")}, 1, "", ""},
      // A second adapter at a location already taken is refused; without --pci the adapter
      // takes a free one.
      {{"add", dir, "--node", "/dev/vorn2ctl", "--ioc", "7", "--device-id", "0x0072",
        "--pci=0:84:00.0"},
       1,
       "",
       "tamsel-emu: add: an adapter is already at PCI location 0000:84:00.0"},
      {{"add", dir, "--node=/dev/vorn2ctl", "--ioc=7", "--device-id=0x0072"}, 0, "", ""},
      // Adapters tamsel's discovery will not report are added with a note.
      {{"add", dir, "--node", "/dev/vorn3ctl", "--ioc", "0", "--device-id", "0x0072", "--pci",
        "0:10:00.0"},
       0,
       "",
       "tamsel-emu: add: note: tamsel will not see this adapter: tamsel's discovery does not open "
       "/dev/vorn3ctl"},
      {{"add", dir, "--node", "/dev/vorn2ctl", "--ioc", "8", "--device-id", "0x0091", "--pci",
        "0:11:00.0"},
       0,
       "",
       "tamsel-emu: add: note: tamsel will not see this adapter: tamsel's discovery skips device "
       "ID 0x0091 (a third-generation chip)"},
      {{"add", dir, "--node", "/dev/vorn2ctl_fd", "--ioc", "0", "--device-id", "0x007e", "--pci",
        "0:12:00.0"},
       0,
       "",
       "tamsel-emu: add: note: tamsel will not see this adapter: tamsel's discovery skips device "
       "ID 0x007E (a PCIe flash-card chip)"},
      // set knows the controller's keys.
      {{"set", dir, "--adapter", "0", "fault.upload.02.status", "0x0007"}, 0, "", ""},
      {{"set", dir, "--adapter=0", "phy.3.rate", "0x0a"}, 0, "", ""},
      {{"set", dir, "--adapter", "0", "device.9.bus", "0x0a"},
       2,
       "",
       "tamsel-emu: set: unknown key device.9.bus; the known keys are:"},
      {{"set", dir, "--adapter", "0", "nvdata.persist", "1"},
       2,
       "",
       "  fault.<kind>.status|loginfo|once"},
      {{"unset", dir, "--adapter", "0", "phy.3.rate"}, 0, "", ""},
  };
  for (const auto& c : cases) {
    RunResult r = Tool(c.args);
    EXPECT_EQ(r.status, c.status) << r.Describe();
    // Puts a newline in front of the text so that its first line can match too, and asks for one
    // behind the line, so that a whole line must be equal and not just a part.
    auto hasLine = [](const std::string& text, const std::string& line) {
      return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
    };
    if (!c.out.empty()) {
      EXPECT_TRUE(hasLine(r.out, c.out)) << r.Describe();
    }
    if (!c.err.empty()) {
      EXPECT_TRUE(hasLine(r.err, c.err)) << r.Describe();
    } else if (c.status == 0) {
      // A command that succeeds without an expected note must not print to standard error at all.
      // For a failing one with no line given, the message is left open.
      EXPECT_EQ(r.err, "") << r.Describe();
    }
  }
  // show gives each location also in the form tamsel's -cpci takes.
  RunResult show = Tool({"show", dir});
  // The form for -cpci has a colon before the function where the usual notation has a dot: 84:00.0
  // becomes 84:00:00.
  EXPECT_NE(show.out.find("\n  location 0000:84:00.0 (-cpci 84:00:00)\n"), std::string::npos)
      << show.out;
  // The location that the adapter added without --pci was given.
  EXPECT_NE(show.out.find("\n  location 0000:00:00.0 (-cpci 00:00:00)\n"), std::string::npos)
      << show.out;
}

}  // namespace
