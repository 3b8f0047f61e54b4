// The programs and folders the end-to-end tests use, as the build names them; "" where this
// build has none (a test then skips what needs it).
#pragma once

namespace e2e {

#ifdef TAMSEL_BIN
inline constexpr const char* kTamsel = TAMSEL_BIN;
#else
inline constexpr const char* kTamsel = "";
#endif
#ifdef TAMSEL_EMU_BIN
inline constexpr const char* kEmu = TAMSEL_EMU_BIN;
#else
inline constexpr const char* kEmu = "";
#endif
#ifdef TAMSEL_IMAGE_BIN
inline constexpr const char* kImage = TAMSEL_IMAGE_BIN;
#else
inline constexpr const char* kImage = "";
#endif
#ifdef E2E_CASES_DIR
inline constexpr const char* kCasesDir = E2E_CASES_DIR;
#else
inline constexpr const char* kCasesDir = "";
#endif
#ifdef E2E_DOCS_DIR
inline constexpr const char* kDocsDir = E2E_DOCS_DIR;
#else
inline constexpr const char* kDocsDir = "";
#endif

}  // namespace e2e
