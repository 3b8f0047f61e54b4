// The argument count the program carries is 16 bits wide: a vector of more than 65535 entries
// (the program name included) is refused before anything else, since it would otherwise lose
// its arguments beyond that count. A vector of exactly 65535 entries starts as usual.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "banner.h"
#include "process.h"

namespace {

using e2e::kBanner;

struct CountCase {
  size_t words;  // arguments after the program name
  bool refused;
};

// A failure names the row, not the row's bytes.
void PrintTo(const CountCase& c, std::ostream* os) {
  *os << c.words << " words";
}

class ArgumentCount : public testing::TestWithParam<CountCase> {};

TEST_P(ArgumentCount, OnlyVectorsBeyondSixteenBitsAreRefused) {
  const CountCase& c = GetParam();
  testsupport::Process p{{TAMSEL_BIN}};
  // "-s" is a switch of the limited command set too, so no adapter is needed.
  p.argv.insert(p.argv.end(), c.words, "-s");
  p.inputFromNull = true;
  const testsupport::ProcessResult r = testsupport::RunProcess(p);
  ASSERT_TRUE(r.started) << r.err;
  if (c.refused) {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\tERROR: Too many arguments.\n");
  } else {
    EXPECT_EQ(r.out.compare(0, sizeof(kBanner) - 1, kBanner), 0) << r.out.substr(0, 400);
    EXPECT_EQ(r.out.find("Too many arguments"), std::string::npos) << r.out.substr(0, 400);
  }
}

std::string CountName(const testing::TestParamInfo<CountCase>& param) {
  return std::to_string(param.param.words) + "_words";
}

INSTANTIATE_TEST_SUITE_P(Boundary, ArgumentCount,
                         testing::Values(CountCase{65534, false}, CountCase{65535, true}),
                         CountName);

}  // namespace
