#include "hostapp/StopSignal.h"

#include <atomic>
#include <csignal>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace hostapp {

namespace {

// Set by signal handlers and, on Windows, by the console handler on its own thread.
std::atomic<bool> stopRequested(false);

#if defined(_WIN32)
BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
    return FALSE;
  }
  if (stopRequested) {
    return FALSE;  // second Ctrl+C: the default handler ends the process
  }
  stopRequested = true;
  return TRUE;
}
#endif

void OnStopSignal(int signalNumber) {
  stopRequested = true;
  std::signal(signalNumber, SIG_DFL);
}

}  // namespace

void InstallStopHandlers() {
  std::signal(SIGTERM, OnStopSignal);
#if defined(_WIN32)
  // Ctrl+C and Ctrl+Break reach console programs here rather than as SIGINT.
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
#else
  std::signal(SIGINT, OnStopSignal);
#endif
}

bool StopRequested() {
  return stopRequested != 0;
}

}  // namespace hostapp
