// Program main: start-up in a fixed order, the front end, shut-down and the exit status.
#include "init/tamselmain.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "init/getadapters.h"
#include "init/infoopt.h"
#include "init/lockopt.h"
#include "init/reportopt.h"
#include "intrfc/userintf.h"
#include "manager/report.h"
#include "pal/linux/linuxpal.h"
#include "pal/linux/linuxpal_output.h"
#include "pal/linux/linuxpal_report.h"
#include "pal/linux/linuxpal_signals.h"
#include "pal/linux/linuxpal_skipped.h"

namespace {

// The report of the running TamselMain, for a run that an interruption ends.
const REPORT_OPTION* gRunReport = nullptr;

// A signal outside a command's writes: nothing is being changed, so the run ends at once, with
// the closing lines, the console flushed and the report written.
[[noreturn]] void EndInterruptedRun(int signal) {
  PalSetOutputMuted(FALSE);
  PrintMessage(OUTPUT_SILENT,
               "\tInterrupted by %s: no change to an adapter was under way. Remaining commands "
               "will not be executed.\n",
               PalSignalName(signal));
  ReportClosing();
  PrintMessage(OUTPUT_SILENT, "\tUnable to Process Commands.\n");
  PrintMessage(OUTPUT_SILENT, "\tExiting Tamsel.\n");
  ReportGatherAdapters();
  PalExit();
  if (!PalOutputWasWritten()) {
    std::fputs("\tERROR: Output could not be written.\n", stderr);
    ReportConsoleNotWritten();
  }
  if (gRunReport != nullptr) {
    (void)ReportWrite(*gRunReport, PROGRAM_EXIT_ERROR);
  }
  // exit, not _exit: what the process keeps open (the log, the driver's nodes) is closed as at
  // any other end.
  std::exit(PROGRAM_EXIT_ERROR);
}

}  // namespace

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
  gRunReport = &report;
  PalInstallInterruptHandlers(EndInterruptedRun);
  PrintBanner();
  BOOLEAN wasInit = PalInit();
  BOOLEAN adapFound = GetAdapters();
  PalWarnSkippedAdapters();
  InitializeHostBootLimitData();
  BOOLEAN result = UserInterfaceEntry(argc, argv, wasInit, adapFound);
  PalExit();
  PalInstallInterruptHandlers(nullptr);
  gRunReport = nullptr;
  // A report that never reached its reader (a full disk, a closed pipe) is no success: a script
  // that reads the output must not take a lost listing for an empty one.
  if (!PalOutputWasWritten()) {
    std::fputs("\tERROR: Output could not be written.\n", stderr);
    ReportConsoleNotWritten();
    result = FALSE;
  }
  U8 exitStatus = result ? PROGRAM_EXIT_SUCCESS : PROGRAM_EXIT_ERROR;
  if (!ReportWrite(report, exitStatus)) {
    exitStatus = PROGRAM_EXIT_ERROR;
  }
  return exitStatus;
}
