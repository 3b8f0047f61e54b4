// The banner every run of tamsel starts with, for a test that compares a run's whole output. The
// version and release date are the build's (a test that includes this links tamsel_version).
#pragma once

namespace e2e {

inline constexpr char kBanner[] =
    "Tamsel SAS Host Bus Adapter Maintenance Utility\n"
    "Version " TAMSEL_VER_STRING " (" TAMSEL_VER_DATE
    ") \n"
    "Copyright (c) 2026 The Tamsel Developers. All rights reserved.\n\n";

}  // namespace e2e
