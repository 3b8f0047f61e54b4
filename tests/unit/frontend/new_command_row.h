// The row of a command that is not part of the utility, added to the command list the way a new
// command is added: this one row and its handler (new_command_test.cpp), nothing else. The test
// build compiles the list's consumers against a copy of manager/commands.h that ends with it.
#pragma once

#define NEW_COMMAND_ROW(ROW)                                                                      \
  ROW(OP_CODE_PROBE_RUN, 0x05000070, ProbeRun, IN_ADVANCED, PARAM_ONE_STRING, KEYWORDS("-probe"), \
      HELP_ROW(PROBE_RUN_HELP, 48, 47, 3, TRUE,                                                   \
               "\t-probe x:    Show what a command handler is handed\n"                           \
               "\t             x = any text\n\n"))
