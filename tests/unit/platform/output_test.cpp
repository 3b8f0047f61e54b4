// Output classes against the output modes, the print buffer, the log file, console input and
// the pager.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "manager/output.h"
#include "pal/linux/linuxpal_console.h"
#include "pal/linux/linuxpal_output.h"
#include "scratch.h"
#include "stdio_redirect.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Formats a message and flushes it by its class; returns what reached standard output.
std::string Signal(U8 outputClass, const char* text) {
  StdoutCapture out;
  // The text is passed as an argument, not as the format, so percent signs in it stay as they are.
  // It waits in the shared print buffer until SignalOutput decides by class and mode.
  PrintOutput("%s", text);
  SignalOutput(outputClass, 0);
  return out.Take();
}

// The mode, the logging flag and the print buffer belong to the whole process, so they are set to
// a known state before each test and the first two are put back afterwards.
class Output : public ::testing::Test {
 protected:
  void SetUp() override {
    outputFlags = OUTPUT_NORMAL;
    loggingEnabled = FALSE;
    PrintBuffer(FALSE);
  }
  void TearDown() override {
    outputFlags = OUTPUT_NORMAL;
    loggingEnabled = FALSE;
  }
};

TEST_F(Output, ClassesAgainstModes) {
  struct Row {
    U8 mode;
    U8 outputClass;
    bool shown;
  };
  // Error and silent class messages appear in all three modes, normal ones are held back in silent
  // mode, and debug ones need debug mode. The last two rows pass bare numbers as the class and
  // print nothing.
  constexpr Row kRows[] = {
      {OUTPUT_NORMAL, OUTPUT_NORMAL, true},
      {OUTPUT_NORMAL, OUTPUT_ERROR, true},
      {OUTPUT_NORMAL, OUTPUT_SILENT, true},
      {OUTPUT_NORMAL, OUTPUT_DEBUG, false},
      {OUTPUT_SILENT, OUTPUT_NORMAL, false},
      {OUTPUT_SILENT, OUTPUT_ERROR, true},
      {OUTPUT_SILENT, OUTPUT_SILENT, true},
      {OUTPUT_SILENT, OUTPUT_DEBUG, false},
      {OUTPUT_DEBUG, OUTPUT_NORMAL, true},
      {OUTPUT_DEBUG, OUTPUT_ERROR, true},
      {OUTPUT_DEBUG, OUTPUT_SILENT, true},
      {OUTPUT_DEBUG, OUTPUT_DEBUG, true},
      {OUTPUT_NORMAL, 3, false},
      {OUTPUT_DEBUG, 8, false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message()
                 << "mode " << int(row.mode) << " class " << int(row.outputClass));
    outputFlags = row.mode;
    EXPECT_EQ(Signal(row.outputClass, "\tmessage\n"), row.shown ? "\tmessage\n" : "");
    // A discarded message does not linger in the buffer.
    StdoutCapture out;
    PrintBuffer(TRUE);
    EXPECT_EQ(out.Take(), "");
  }
}

TEST_F(Output, SilentAndDebugHandlersSetTheMode) {
  U16 status = 7;
  U32 logInfo = 7;
  EXPECT_EQ(SetSilentOutput(0, &status, &logInfo), TRUE);
  EXPECT_EQ(outputFlags, OUTPUT_SILENT);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(logInfo, 0u);
  status = 7;
  logInfo = 7;
  // The handlers accept a controller handle or 0 alike, and clear both results.
  EXPECT_EQ(SetDebugOutput(0x01000001, &status, &logInfo), TRUE);
  EXPECT_EQ(outputFlags, OUTPUT_DEBUG);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(logInfo, 0u);
  // The mode is replaced, not combined: after debug it is exactly the silent value.
  EXPECT_EQ(SetSilentOutput(0, &status, &logInfo), TRUE);  // the later one decides
  EXPECT_EQ(outputFlags, OUTPUT_SILENT);
}

TEST_F(Output, TextIsWrittenUnchangedAndCutToTheBuffer) {
  // Were the buffer itself used as a format when flushed, %s and %n would read arguments that do
  // not exist.
  EXPECT_EQ(Signal(OUTPUT_SILENT, "\t100% done %s %n %d\n"), "\t100% done %s %n %d\n");
  std::string longText(700, 'x');
  // One byte of the buffer is kept for the terminator, so 700 characters are cut to
  // MAX_PRINT_BUFFER - 1.
  EXPECT_EQ(Signal(OUTPUT_SILENT, longText.c_str()), std::string(MAX_PRINT_BUFFER - 1, 'x'));
  StdoutCapture out;
  PrintOutput("\t%s %d %02x\n", "a", 5, 10);
  PrintBuffer(TRUE);
  // An empty message must not bring the previous text out again: the line is expected once
  // although the buffer is flushed twice.
  PrintOutput("%s", "");
  PrintBuffer(TRUE);
  EXPECT_EQ(out.Take(), "\ta 5 0a\n");
}

TEST_F(Output, PrintToCallerBuffer) {
  CHAR small[8];
  // The size comes from the array type: of "abcdef-12345" seven characters fit in 8 bytes beside
  // the terminator.
  PalPrintToBuffer(small, "%s-%d", "abcdef", 12345);
  EXPECT_STREQ(small, "abcdef-");
  CHAR heap[16] = "untouched";
  // Here the size given counts, not the array's 16 bytes, so 4 leaves room for three characters.
  PalPrintToBuffer(heap, 4, "%s", "abcdef");
  EXPECT_STREQ(heap, "abc");
  PalPrintToBuffer(nullptr, 16, "%s", "ignored");
  // With size 0 not even a terminator is written, so the earlier "abc" stays.
  PalPrintToBuffer(heap, 0, "%s", "ignored");
  EXPECT_STREQ(heap, "abc");
}

// Adds a scratch directory to the output state. The overrides call the base versions themselves,
// as nothing else would run them, and the stored arguments are dropped afterwards so that no later
// test sees them.
class Logging : public Output {
 protected:
  void SetUp() override {
    Output::SetUp();
    dir_ = scratch_.path();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    Output::TearDown();
    PalSetLogArguments(0, nullptr);
  }
  testsupport::TempDir scratch_{"tamsel-platform-log"};
  std::filesystem::path dir_;
};

TEST_F(Logging, FirstLineIsTheArgumentVectorThenFlushedMessages) {
  std::string path = (dir_ / "run.log").string();
  // An older log of the same name must be emptied, not appended to.
  std::ofstream(path) << "previous run\nmore\n";
  CHAR arg0[] = "tamsel";
  CHAR arg1[] = "-l";
  CHAR arg3[] = "-list";
  CHAR* argv[] = {arg0, arg1, path.data(), arg3, nullptr};
  // The count leaves out the closing null pointer.
  PalSetLogArguments(4, argv);

  // Flushed before logging starts, so it must be missing from the log below.
  EXPECT_EQ(Signal(OUTPUT_SILENT, "\tbefore\n"), "\tbefore\n");
  StdoutCapture quiet;
  ASSERT_EQ(EnableLogging(path.c_str()), TRUE);
  EXPECT_EQ(quiet.Take(), "");
  EXPECT_EQ(loggingEnabled, TRUE);
  EXPECT_STREQ(logFileName, path.c_str());
  // A space follows every argument, the last one included, and the line is on file as soon as
  // logging is enabled.
  EXPECT_EQ(Slurp(path), "tamsel -l " + path + " -list \n");

  EXPECT_EQ(Signal(OUTPUT_SILENT, "\tone 50%\n"), "\tone 50%\n");
  EXPECT_EQ(Signal(OUTPUT_DEBUG, "\thidden\n"), "");
  EXPECT_EQ(Signal(OUTPUT_ERROR, "\ttwo\n"), "\ttwo\n");
  // The log gets only what passes the class check, so the debug message is absent here too.
  EXPECT_EQ(Slurp(path), "tamsel -l " + path + " -list \n\tone 50%\n\ttwo\n");

  // The log vanishing mid-run: messages still reach the console.
  std::filesystem::remove_all(dir_);
  EXPECT_EQ(Signal(OUTPUT_SILENT, "\tthree\n"), "\tthree\n");
}

TEST_F(Logging, ResponseFileVectorShowsTheProgramName) {
  CHAR arg0[] = "tamsel";
  CHAR* process[] = {arg0, nullptr};
  PalSetLogArguments(1, process);
  CHAR slot0[] = "";
  CHAR tok1[] = "-l";
  CHAR tok2[] = "x.log";
  CHAR* tokens[] = {slot0, tok1, tok2};
  // The second vector has an empty first slot. The log line fills it with the program name given
  // by the first call, so the order of the two calls matters.
  PalSetLogArguments(3, tokens);
  std::string path = (dir_ / "resp.log").string();
  ASSERT_EQ(EnableLogging(path.c_str()), TRUE);
  EXPECT_EQ(Slurp(path), "tamsel -l x.log \n");
}

TEST_F(Logging, ALogThatCannotBeCreatedFails) {
  CHAR arg0[] = "tamsel";
  CHAR* argv[] = {arg0};
  PalSetLogArguments(1, argv);
  // 300 characters exceed the 255 bytes that common Linux file systems allow for one name.
  std::string tooLong = (dir_ / std::string(300, 'n')).string();
  for (const std::string& path :
       {(dir_ / "missing" / "x.log").string(), dir_.string(), tooLong, std::string()}) {
    SCOPED_TRACE(path);
    StdoutCapture out;
    EXPECT_EQ(EnableLogging(path.c_str()), FALSE);
    EXPECT_EQ(out.Take(), "");
    EXPECT_EQ(loggingEnabled, FALSE);
  }
  EXPECT_EQ(EnableLogging(nullptr), FALSE);
  if (access("/dev/full", W_OK) == 0) {
    // The device opens normally and refuses the first line, so success must depend on that write
    // and not on the open alone.
    EXPECT_EQ(EnableLogging("/dev/full"), FALSE);  // created but not written
    EXPECT_EQ(loggingEnabled, FALSE);
  }
}

TEST(Console, GetCharEndsWithEndOfInput) {
  StdinFeed in("A\n");
  EXPECT_EQ(GetChar(), 'A');
  EXPECT_EQ(GetChar(), '\n');
  EXPECT_EQ(GetChar(), PAL_END_OF_INPUT);
  // End of input is reported again on each further call.
  EXPECT_EQ(GetChar(), PAL_END_OF_INPUT);
}

TEST(Console, InputLinesEndAtLineFeedCarriageReturnOrEndOfInput) {
  std::string longLine(300, 'L');
  // The pair after "def" counts as one line end, while the lone carriage return after "ghi" ends a
  // line by itself. Of the 300 letters 255 are kept and the other 45 dropped, so the next line is
  // "quit", which needs no line end.
  StdinFeed in("abc\ndef\r\nghi\rjkl\n\n" + longLine + "\nquit");
  CHAR buffer[MAX_INPUT_STRING + 8];
  const std::string expected[] = {"abc",  "def", "ghi", "jkl", "", longLine.substr(0, 255),
                                  "quit", ""};
  for (const std::string& line : expected) {
    std::memset(buffer, '#', sizeof(buffer));
    GetInputString(buffer);
    EXPECT_EQ(std::string(buffer), line);
    EXPECT_EQ(buffer[MAX_INPUT_STRING], '#');  // never past the 256 bytes
  }
}

TEST(Console, ClearScreenWritesNothingWhenNotATerminal) {
  StdoutCapture out;
  // Standard output is captured here, so redirected output stays free of control sequences.
  ClearScreen();
  EXPECT_EQ(out.Take(), "");
}

constexpr char kPrompt[] = "\nPress ENTER To Continue. Q to quit... ";

// Brings the pager's running count back to 0 (two prompts answered).
void ResetPager() {
  StdinFeed in("xx");
  StdoutCapture out;
  // Whatever the count was, 23 more lines exceed the page of 22, so it asks and the count becomes
  // 23. Adding 0 is then still over the page: it asks again and the count ends at 0.
  HandleLinesPrintedAndCheckForUserQuit(23);
  HandleLinesPrintedAndCheckForUserQuit(0);
}

TEST(Pager, AsksWhenThePageIsFullAndRestartsTheCount) {
  ResetPager();
  // One line feed for each of the two prompts expected.
  StdinFeed in("\n\n");
  StdoutCapture out;
  EXPECT_EQ(HandleLinesPrintedAndCheckForUserQuit(20), TRUE);
  EXPECT_EQ(HandleLinesPrintedAndCheckForUserQuit(2), TRUE);   // 22 still fits
  EXPECT_EQ(HandleLinesPrintedAndCheckForUserQuit(3), TRUE);   // asks, count now 3
  EXPECT_EQ(HandleLinesPrintedAndCheckForUserQuit(19), TRUE);  // 22
  EXPECT_EQ(HandleLinesPrintedAndCheckForUserQuit(1), TRUE);   // asks again
  EXPECT_EQ(out.Take(), std::string(kPrompt) + kPrompt);
}

TEST(Pager, AnswersQuitOrContinue) {
  struct Row {
    const char* input;
    BOOLEAN answers[3];
  };
  // The answers belong to three calls in a row, each taking one character. With "a\n" the letter
  // answers the first, the line feed the second, and the third meets end of input.
  constexpr Row kRows[] = {
      // Q or q stops; the questions after it read end of input and go on.
      {"Q", {FALSE, TRUE, TRUE}},   {"q", {FALSE, TRUE, TRUE}},
      {"", {TRUE, TRUE, TRUE}},     // end of input goes on, as any character but Q
      {"a\n", {TRUE, TRUE, TRUE}},  // the letter, then the line end answers at once
      {"\nQ", {TRUE, FALSE, TRUE}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.input);
    ResetPager();
    StdinFeed in(row.input);
    StdoutCapture out;
    for (BOOLEAN answer : row.answers) {
      // 23 lines overflow the page by themselves, so every call asks, even after a quit.
      EXPECT_EQ(HandleLinesPrintedAndCheckForUserQuit(23), answer);
    }
    std::string printed = out.Take();
    EXPECT_EQ(printed, std::string(kPrompt) + kPrompt + kPrompt);
  }
}

TEST(Pager, PromptIsShownInSilentMode) {
  // Silent mode hides normal messages, but a prompt that waits for a key has to be seen. This test
  // has no fixture, so it restores the mode itself.
  outputFlags = OUTPUT_SILENT;
  StdinFeed in("Q");
  StdoutCapture out;
  EXPECT_EQ(ContinuePrompt(), FALSE);
  EXPECT_EQ(out.Take(), kPrompt);
  outputFlags = OUTPUT_NORMAL;
}

}  // namespace
