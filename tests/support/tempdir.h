// Test helpers: a scratch folder that lives as long as its owner (TempDir, scratch.h), and a
// GoogleTest fixture that gives every test one.
//
//   class MyTest : public testsupport::TempDirTest {};
//   TEST_F(MyTest, Writes) { std::string path = tmp_.Path("out.bin"); ... }
//
// The folder is /tmp/<prefix>-XXXXXX and is removed with everything in it, unless
// TAMSEL_KEEP_TMP is set in the environment.
#pragma once

#include <gtest/gtest.h>

#include "scratch.h"

namespace testsupport {

class TempDirTest : public testing::Test {
 protected:
  TempDir tmp_;
};

}  // namespace testsupport
