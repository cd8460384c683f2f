/* A controller in a few lines: every Kudovane source of the running host shows the picture
 * named on the command line, at the on-screen scale its item had.
 *
 *     show-picture PATH [SECONDS]
 *
 * PATH is as the host process sees it (a Windows path under Wine). The block keeps the
 * command only while someone holds it open: the sources of a running scene do once they
 * have looked, and this program holds it for SECONDS (default 2) for a host that has not. */
#include <stdio.h>
#include <stdlib.h>

#include "kudovane_control.h"

#ifdef _WIN32
#include <windows.h>
static void Pause(double seconds) { Sleep((DWORD)(seconds * 1000)); }
#else
#include <time.h>
static void Pause(double seconds) {
  struct timespec wait = {(time_t)seconds, (long)((seconds - (time_t)seconds) * 1e9)};
  nanosleep(&wait, NULL);
}
#endif

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: show-picture PATH [SECONDS]\n");
    return 2;
  }
  double seconds = argc == 3 ? atof(argv[2]) : 2.0;

  kudovane_controller *controller;
  if (kudovane_open(&controller) != KUDOVANE_OK) {
    fprintf(stderr, "show-picture: %s\n", kudovane_last_error());
    return 1;
  }
  /* Both resize flags set: an item keeps its scale when the new picture's size differs. */
  if (kudovane_show(controller, argv[1], 1, 1) != KUDOVANE_OK) {
    fprintf(stderr, "show-picture: %s\n", kudovane_last_error());
    kudovane_close(controller);
    return 2;
  }
  const char *session = kudovane_session();
  printf("show-picture: command %d shows %s%s%s\n", (int)kudovane_last_id(controller), argv[1],
         session ? " in session " : "", session ? session : "");
  fflush(stdout);
  Pause(seconds);
  kudovane_close(controller);
  return 0;
}
