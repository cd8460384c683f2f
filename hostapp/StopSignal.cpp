#include "hostapp/StopSignal.h"

#include <csignal>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace hostapp {

namespace {

volatile std::sig_atomic_t stopRequested = 0;

#if defined(_WIN32)
BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
    return FALSE;
  }
  if (stopRequested) {
    return FALSE;  // second Ctrl+C: the default handler ends the process
  }
  stopRequested = 1;
  return TRUE;
}
#endif

void OnStopSignal(int signalNumber) {
  stopRequested = 1;
  std::signal(signalNumber, SIG_DFL);
}

}  // namespace

void InstallStopHandlers() {
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
#if defined(_WIN32)
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
#endif
}

bool StopRequested() {
  return stopRequested != 0;
}

}  // namespace hostapp
