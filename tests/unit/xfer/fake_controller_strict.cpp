// Makes the fake controller's failures the test's own: at the end of every test, each exchange
// it did not expect and each expected exchange that never came fails the test.
#include <gtest/gtest.h>

#include "fake_controller.h"

namespace {

class StrictFakeController : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { fake::TakeFailures(); }
  void OnTestEnd(const testing::TestInfo&) override {
    for (const std::string& failure : fake::TakeFailures()) {
      ADD_FAILURE() << "fake controller: " << failure;
    }
  }
};

[[maybe_unused]] const bool kInstalled = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new StrictFakeController);
  return true;
}();

}  // namespace
