// The short usage of "--help" lists every keyword of the keyword table once, in the row of its
// execution class, the rows in the order the classes run, and marks exactly the keywords that
// only the advanced handler table runs.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "init/infoopt.h"
#include "intrfc/comline.h"
#include "manager/optable.h"

namespace {

struct Listed {
  std::string keyword;
  U8 cls;  // the execution class of the row it stands in
  bool advanced;
};

// The execution class of each row's label.
const std::map<std::string, U8> kRowClass = {
    {"switches", 0x01},    {"version", 0x08}, {"all adapters", 0x07},
    {"selection", 0x02},   {"flash", 0x03},   {"boot, tests", 0x04},
    {"programming", 0x05}, {"uploads", 0x05}, {"listing", 0x06},
};
// The order in which the classes run.
const std::vector<U8> kClassOrder = {0x01, 0x08, 0x07, 0x02, 0x03, 0x04, 0x05, 0x06};

// The keywords of the class rows: the lines from the first row up to the empty line after them.
std::vector<Listed> ClassRows(std::vector<U8>* rowClasses) {
  std::istringstream in(InfoUsageText());
  std::vector<Listed> listed;
  U8 cls = 0;
  bool inRows = false;
  for (std::string line; std::getline(in, line);) {
    if (!inRows) {
      if (line.rfind("  switches", 0) != 0) continue;
      inRows = true;
    }
    if (line.empty()) break;
    const std::string label = line.substr(2, 14);
    const size_t end = label.find_last_not_of(' ');
    if (end != std::string::npos) {
      const auto it = kRowClass.find(label.substr(0, end + 1));
      EXPECT_NE(it, kRowClass.end()) << line;
      cls = it == kRowClass.end() ? 0 : it->second;
      rowClasses->push_back(cls);
    }
    std::istringstream words(line.substr(16));
    for (std::string word; words >> word;) {
      if (word[0] != '-') continue;  // an argument
      const bool star = word.back() == '*';
      if (star) word.pop_back();
      listed.push_back({word, cls, star});
    }
  }
  return listed;
}

TEST(UsageText, EveryKeywordInTheRowOfItsClass) {
  std::vector<U8> rowClasses;
  const std::vector<Listed> listed = ClassRows(&rowClasses);
  // Rows in the order the classes run (programming and uploads are one class).
  std::vector<U8> order;
  for (U8 c : rowClasses)
    if (order.empty() || order.back() != c) order.push_back(c);
  EXPECT_EQ(order, kClassOrder);

  // "-h" stands for "-?" and "-help", which the line below the rows names.
  const std::string text = InfoUsageText();
  EXPECT_NE(text.find("\n  -h, -help, -?   "), std::string::npos);
  for (const STRING_OPCODE_MAP& row : OpCodeStrMap) {
    if (row.opcode == 0) break;  // the end row
    const std::string keyword = row.opString;
    SCOPED_TRACE(keyword);
    if (keyword == "-?" || keyword == "-help") continue;
    size_t count = 0;
    for (const Listed& l : listed) {
      if (l.keyword != keyword) continue;
      ++count;
      EXPECT_EQ(l.cls, row.opcode >> 24);
      EXPECT_EQ(l.advanced, !InHandlerTable(row.opcode, IN_BASIC));
    }
    EXPECT_EQ(count, 1u);
  }
  // Nothing listed that is no keyword.
  for (const Listed& l : listed) {
    bool known = false;
    for (const STRING_OPCODE_MAP& row : OpCodeStrMap)
      known = known || (row.opcode != 0 && l.keyword == row.opString);
    EXPECT_TRUE(known) << l.keyword;
  }
}

}  // namespace
