// Interruptions: the handlers, the hold around a command's writes, and the points where an
// interruption outside a hold ends the run.
#include "pal/linux/linuxpal_signals.h"

#include <signal.h>

#include <cstdio>
#include <iterator>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t gPendingSignal = 0;
bool gHolding = false;
bool gEnding = false;
PAL_INTERRUPT_EXIT gOnInterrupt = nullptr;

extern "C" void NoteSignal(int signal) {
  if (gPendingSignal == 0) {
    gPendingSignal = signal;
  }
}

sigset_t HeldSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSignals) {
    sigaddset(&set, s);
  }
  return set;
}

}  // namespace

void PalInstallInterruptHandlers(PAL_INTERRUPT_EXIT onInterrupt) {
  static struct sigaction saved[std::size(kSignals)];
  static bool installed = false;
  gOnInterrupt = onInterrupt;
  gPendingSignal = 0;
  gEnding = false;
  if (onInterrupt == nullptr) {
    // The dispositions the process had before.
    if (installed) {
      for (size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], &saved[i], nullptr);
      }
      installed = false;
    }
    return;
  }
  if (installed) {
    return;
  }
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  for (int s : kSignals) {
    sigaddset(&action.sa_mask, s);
  }
  action.sa_flags = 0;
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], nullptr, &saved[i]);
    // A signal the caller chose to ignore (nohup, a shell's background job) stays ignored.
    if (saved[i].sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(kSignals[i], &action, nullptr);
  }
  installed = true;
}

void PalHoldInterruptions() {
  if (gHolding) {
    return;
  }
  PalCheckInterrupt();
  const sigset_t set = HeldSet();
  sigprocmask(SIG_BLOCK, &set, nullptr);
  gHolding = true;
}

int PalReleaseInterruptions() {
  if (!gHolding) {
    return 0;
  }
  // A signal blocked during the hold is delivered here, while it still counts as held.
  const sigset_t set = HeldSet();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  gHolding = false;
  const int held = gPendingSignal;
  gPendingSignal = 0;
  return held;
}

void PalCheckInterrupt() {
  if (gPendingSignal == 0 || gHolding || gEnding || gOnInterrupt == nullptr) {
    return;
  }
  gEnding = true;
  // The run's end (closing lines, report) is not cut short by a second signal.
  const sigset_t set = HeldSet();
  sigprocmask(SIG_BLOCK, &set, nullptr);
  gOnInterrupt(gPendingSignal);
}

const CHAR* PalSignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      break;
  }
  static CHAR text[24];
  std::snprintf(text, sizeof(text), "signal %d", signal);
  return text;
}
