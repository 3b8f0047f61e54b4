// The machine-readable run report ("--report FILE"): one JSON document per run with the
// adapters found, every command with its outcome and the lines it printed, and the run's result.
// The report only watches: the console output and the commands' exchanges are the same with and
// without it; the adapters' facts are read once at the end of the run with the console muted.
#pragma once

#include <string>

#include "common/basetypes.h"

struct COMMAND_NODE;

// Version of the document's layout: raised when a field changes meaning or goes away; new
// fields may appear without a change of version.
constexpr U32 REPORT_FORMAT_VERSION = 1;

// Switches the report on for this run: from now on every shown message and every command's
// outcome is kept. argc/argv are the arguments the run parses (without the report option).
void ReportEnable(U16 argc, CHAR** argv);
BOOLEAN ReportEnabled();

// The front end created a command for this keyword (the manager's current command).
void ReportNoteCommand(const COMMAND_NODE* command, const CHAR* keyword);

// The command manager dispatches a command (adapterNum: the selected adapter, -1 for none).
void ReportCommandStart(const COMMAND_NODE* command, S32 adapterNum);
// Its handler returned.
void ReportCommandEnd(BOOLEAN result, U16 status, U32 logInfo);
// The active handler table has no row for the command being started.
void ReportCommandNotFound();
// The run's closing lines follow; they belong to no command.
void ReportClosing();

// Reads every adapter's facts for the report (console muted). Call before the adapter list and
// the commands are released.
void ReportGatherAdapters();

// What the run printed did not reach standard output (a full disk, a closed pipe): the run fails
// for that reason, which the document names.
void ReportConsoleNotWritten();

// The whole document for a run that ends with this exit status.
std::string ReportDocument(U8 exitStatus);

// Forgets everything (tests).
void ReportReset();
