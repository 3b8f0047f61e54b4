// Response files: cutting tokens, limits, and running their commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture.h"
#include "intrfc/userintf.h"

namespace {

const std::string kSelected0 = "\tAdapter Selected is a Zandri SAS: Mosk(B1)      \n\n";
const std::string kSelected1 = "\tAdapter Selected is a Zandri SAS: Darro_2(C1)   \n\n";
const std::string kFinished = "\tFinished Processing Commands Successfully.\n\tExiting Tamsel.\n";
const std::string kUnable = "\tUnable to Process Commands.\n\tExiting Tamsel.\n";

std::vector<std::string> Tokens(const std::string& content, BOOLEAN* ok, std::string* out) {
  static CHAR slots[COMMAND_FILE_STR_CNT_MAX][COMMAND_FILE_STR_SIZE];
  U16 count = 0;
  BOOLEAN result = FALSE;
  *out = CaptureStdout([&] {
    result = TokenizeCommandFile(content.data(), static_cast<U32>(content.size()), "f.txt", slots,
                                 &count);
  });
  *ok = result;
  std::vector<std::string> tokens;
  for (U16 k = 1; k <= count; k++)
    tokens.emplace_back(slots[k]);
  return tokens;
}

TEST(ResponseFileTokens, SeparatorsHashesAndTabs) {
  struct Case {
    std::string content;
    std::vector<std::string> tokens;
  } cases[] = {
      {"", {}},
      {" \t\r\n#", {}},
      {"-c\n0\n-listall\n", {"-c", "0", "-listall"}},
      {"#-s  ##-c 1", {"-s", "-c", "1"}},
      {"-list#all", {"-list#all"}},
      {"-c\t1", {"-c\t1"}},
      {"\t-c 1\r\n", {"-c", "1"}},
      {"# a comment is not skipped", {"a", "comment", "is", "not", "skipped"}},
      {std::string("-s\0-c 1", 7), {"-s"}},
      {"-s", {"-s"}},
  };
  for (const Case& c : cases) {
    BOOLEAN ok = FALSE;
    std::string out;
    EXPECT_EQ(Tokens(c.content, &ok, &out), c.tokens) << c.content;
    EXPECT_TRUE(ok);
    EXPECT_EQ(out, "");
  }
}

TEST(ResponseFileTokens, LimitsAreRefusedNotOverrun) {
  std::string content;
  for (int i = 0; i < 48; i++)
    content += "t" + std::to_string(i) + "\n";
  BOOLEAN ok = FALSE;
  std::string out;
  EXPECT_EQ(Tokens(content, &ok, &out).size(), 48u);
  EXPECT_TRUE(ok);

  content += "one-too-many";
  Tokens(content, &ok, &out);
  EXPECT_FALSE(ok);
  EXPECT_EQ(out, "\tERROR: Response file f.txt holds more than 48 arguments\n");

  EXPECT_EQ(Tokens(std::string(255, 'x'), &ok, &out).size(), 1u);
  EXPECT_TRUE(ok);
  Tokens("-s " + std::string(256, 'x') + " -c", &ok, &out);
  EXPECT_FALSE(ok);
  EXPECT_EQ(out, "\tERROR: Response file f.txt holds an argument longer than 255 characters\n");
}

class ResponseFile : public testing::Test {
 protected:
  void SetUp() override { SetUpPlatform(DefaultAdapters()); }
};

TEST_F(ResponseFile, BehavesLikeTheSameWordsOnTheCommandLine) {
  std::string resp = WriteFile("resp.txt", "#-s\n\t-c\r\n1\n");
  RunResult r = RunFrontEnd({"@" + resp});
  EXPECT_TRUE(r.result);
  EXPECT_EQ(r.out, kSelected1 + kFinished);
}

TEST_F(ResponseFile, EmptyFileExecutesNothingAndSucceeds) {
  std::string resp = WriteFile("empty.txt", "");
  RunResult r = RunFrontEnd({"@" + resp});
  EXPECT_TRUE(r.result);
  EXPECT_EQ(r.out, kFinished);
}

TEST_F(ResponseFile, FortyEightTokensAreAccepted) {
  std::string vpd = WriteFile("v.txt", "");
  // 48 tokens of distinct commands; the advanced ones are not in the basic table.
  std::string content =
      "-devicename -showvpd -showeth -testlsall -listsasadd\n"               // 5
      "-e 1 -testfw 1.0 -testbios 1.0 -testprodid 1 -testnvram 1\n"          // 10
      "-method port -sasadd 1 -scanchar x -sasaddhi 1 -assem 1 -tracer 1\n"  // 12
      "-testssid 1000:3020 -testls 0 1\n"                                    // 5
      "-unvdata " +
      ShortPath("u1") + " -ufwbackup " + ShortPath("u2") +  // 8
      " -uflash " + ShortPath("u3") + " -umpb " + ShortPath("u4") + "\n" + "-vpd " + vpd +
      " -eth " + vpd + "\n" +  // 4
      "-s -debug -c 0\n";      // 4
  std::string resp = WriteFile("resp.txt", content);
  RunResult r = RunFrontEnd({"@" + resp});
  EXPECT_FALSE(r.result);
  // Unary first, then the adapter choice, then classes 4, 5 and 6 in the order given.
  std::string expected =
      "\tOperation not found: 01000043.\n" + kSelected0 + "\tChip status 20000000:\n\n";
  for (const char* op : {"04000034", "04000014", "04000031", "04000032", "04000035", "04000036",
                         "04000041", "04000033"}) {
    expected += std::string("\tOperation not found: ") + op + ".\n";
  }
  for (const char* op :
       {"0500000E", "05000039", "0500000F", "05000010", "05000011", "05000012", "05000013",
        "05000024", "05000025", "05000026", "05000027", "0500000D", "05000038"}) {
    expected += std::string("\tOperation not found: ") + op + ".\n";
  }
  for (const char* op : {"06000017", "06000018"}) {
    expected += std::string("\tOperation not found: ") + op + ".\n";
  }
  EXPECT_EQ(r.out, expected + kUnable);

  resp = WriteFile("resp49.txt", content + "-noreset\n");
  r = RunFrontEnd({"@" + resp});
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.out, "\tERROR: Response file " + resp + " holds more than 48 arguments\n");
}

TEST_F(ResponseFile, HashInsideATokenStaysPartOfIt) {
  std::string resp = WriteFile("resp.txt", "-list#all\n");
  RunResult r = RunFrontEnd({"@" + resp});
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.out, "\tERROR:  Invalid command -list#all\n\n\tExiting Program.\n");
}

TEST_F(ResponseFile, MissingFileAndOverlongName) {
  RunResult r = RunFrontEnd({"@/nonexistent/resp.txt"});
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.out, "ERROR: Could not open file /nonexistent/resp.txt\n");

  std::string name(256, 'r');
  r = RunFrontEnd({"@" + name});
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.out, "\tERROR: Response file name longer than 255 characters: " +
                       std::string(40, 'r') + "...\n");
}

TEST_F(ResponseFile, FollowedByMoreArgumentsItIsNotRead) {
  std::string resp = WriteFile("resp.txt", "-s\n");
  RunResult r = RunFrontEnd({"@" + resp, "-s"});
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.out, "\tERROR:  Invalid command @" + resp + "\n\n\tExiting Program.\n");
}

TEST_F(ResponseFile, LogShowsTheProgramNameThenTheTokens) {
  std::string log = ShortPath("resp.log");
  std::string resp = WriteFile("resp.txt", "-l " + log + "\n-c 0\n");
  RunResult r = RunFrontEnd({"@" + resp});
  EXPECT_TRUE(r.result);
  EXPECT_EQ(ReadFile(log), "tamsel -l " + log + " -c 0 \n" + kSelected0 + kFinished);
}

}  // namespace
