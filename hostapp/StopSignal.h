// Ctrl+C and SIGTERM ask a running host to finish its frame and exit cleanly.
#pragma once

namespace hostapp {

// Installs the handlers (SIGINT/SIGTERM; the console control handler on Windows). A second
// signal ends the process at once.
void InstallStopHandlers();
// True once a stop was asked for.
bool StopRequested();

}  // namespace hostapp
