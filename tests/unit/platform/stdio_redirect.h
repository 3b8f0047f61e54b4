// Test helpers of the platform tests: standard output captured into a string and standard input
// fed from a string, as the shared test support provides them.
#pragma once

#include "output_capture.h"

using testsupport::StdinFeed;
using testsupport::StdoutCapture;
