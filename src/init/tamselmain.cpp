// Program main: start-up in a fixed order, the front end, shut-down and the exit status.
#include "init/tamselmain.h"

#include <cstdio>
#include <vector>

#include "init/getadapters.h"
#include "init/infoopt.h"
#include "init/lockopt.h"
#include "init/reportopt.h"
#include "intrfc/userintf.h"
#include "manager/report.h"
#include "pal/linux/linuxpal.h"
#include "pal/linux/linuxpal_output.h"
#include "pal/linux/linuxpal_skipped.h"

void PrintBanner() {
  PrintMessage(OUTPUT_SILENT, "Tamsel SAS Host Bus Adapter Maintenance Utility\n");
  PrintMessage(OUTPUT_SILENT, "Version %s (%s) \n", TAMSEL_VER_STRING, TAMSEL_VER_DATE);
  PrintMessage(OUTPUT_SILENT, "Copyright (c) 2026 The Tamsel Developers. All rights reserved.\n\n");
}

void InitializeHostBootLimitData() {
  for (HOST_BOOT_LIMIT_DATA& record : HostBootLimitData) {
    record.Handle = HOST_BOOT_LIMIT_HANDLE_INVALID;
    record.HBoots = 0;
  }
}

U8 TamselMain(U16 argc, CHAR** argv) {
  // "--help" and "--version" answer alone: no banner, no adapter search, nothing parsed.
  if (INFO_OPTION info = InfoOptionOf(argc, argv); info != INFO_OPTION::NONE) {
    return InfoOptionShow(info);
  }
  // The report option is taken off first, so every other argument is parsed as without it.
  REPORT_OPTION report;
  if (!ReportTakeOption(argc, argv, &report)) {
    return PROGRAM_EXIT_ERROR;
  }
  if (report.given) {
    argc = static_cast<U16>(report.argv.size() - 1);
    argv = report.argv.data();
  }
  std::vector<CHAR*> withoutLockWait;
  if (!LockWaitTakeOption(argc, argv, &withoutLockWait)) {
    return PROGRAM_EXIT_ERROR;
  }
  argc = static_cast<U16>(withoutLockWait.size() - 1);
  argv = withoutLockWait.data();
  if (report.given) {
    ReportEnable(argc, argv);
  }
  PalSetLogArguments(argc, argv);
  PrintBanner();
  BOOLEAN wasInit = PalInit();
  BOOLEAN adapFound = GetAdapters();
  PalWarnSkippedAdapters();
  InitializeHostBootLimitData();
  BOOLEAN result = UserInterfaceEntry(argc, argv, wasInit, adapFound);
  PalExit();
  // A report that never reached its reader (a full disk, a closed pipe) is no success: a script
  // that reads the output must not take a lost listing for an empty one.
  if (!PalOutputWasWritten()) {
    std::fputs("\tERROR: Output could not be written.\n", stderr);
    result = FALSE;
  }
  U8 exitStatus = result ? PROGRAM_EXIT_SUCCESS : PROGRAM_EXIT_ERROR;
  if (!ReportWrite(report, exitStatus)) {
    exitStatus = PROGRAM_EXIT_ERROR;
  }
  return exitStatus;
}
