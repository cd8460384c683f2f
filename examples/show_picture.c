/* A controller in a few lines: every Kudovane source of the running host shows the picture
 * named on the command line, at the on-screen scale its item had, and the program says
 * where it shows, or why it does not.
 *
 *     kudovane-show-picture [--wait SECONDS] [--] PATH [HOLD]
 *
 * PATH is as the host process sees it (a Windows path under Wine). The program waits up to
 * SECONDS (default 10) until a source shows the picture, then keeps the block open HOLD
 * seconds more (default 0). Exit status: 0 shown, 1 no block, 2 bad arguments, 3 every
 * source that took the command failed to load the picture, 4 no source showed it in time. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kudovane_control.h"

#ifdef _WIN32
#include <windows.h>
static void Pause(double seconds) {
  Sleep((DWORD)(seconds * 1000));
}
#else
#include <time.h>
static void Pause(double seconds) {
  struct timespec wait = {(time_t)seconds, (long)((seconds - (time_t)seconds) * 1e9)};
  nanosleep(&wait, NULL);
}
#endif

static const char kProgram[] = "kudovane-show-picture";

static void Usage(FILE *out) {
  fprintf(out,
          "usage: %s [--wait SECONDS] [--] PATH [HOLD]\n"
          "Every Kudovane source of the running host shows the picture at PATH (as the host\n"
          "sees it). Waits up to SECONDS (default 10) until a source shows it and prints where,\n"
          "then keeps the command block open HOLD seconds more (default 0).\n"
          "A PATH that starts with - goes after --.\n"
          "  -h, --help     this text\n"
          "  --version      the controller library's version\n"
          "Exit status: 0 shown, 1 the command block could not be opened, 2 bad arguments,\n"
          "3 every source that took the command failed to load the picture, 4 no source showed\n"
          "it in time.\n",
          kProgram);
}

/* A number of seconds, at least 0; -1 when text is not one. */
static double Seconds(const char *text) {
  char *end;
  double seconds = strtod(text, &end);
  return (*text && !*end && seconds >= 0) ? seconds : -1;
}

/* Prints each source that shows command id. */
static void PrintWhere(kudovane_controller *controller, int32_t id) {
  static kudovane_source_status sources[64];
  int count = 0;
  if (kudovane_list_sources(controller, sources, 64, &count) != KUDOVANE_OK)
    return;
  for (int i = 0; i < count && i < 64; ++i) {
    const kudovane_source_status *s = &sources[i];
    if (!s->stale && s->has_command && s->command_id == id && s->state == KUDOVANE_STATE_SHOWN)
      printf("%s: shown in scene %s, source %s, at %ux%u\n", kProgram, s->scene, s->source,
             (unsigned)s->width, (unsigned)s->height);
  }
}

int main(int argc, char **argv) {
  double wait = 10, hold = 0;
  int first = 1;
  for (; first < argc && argv[first][0] == '-' && argv[first][1] != 0; ++first) {
    const char *option = argv[first];
    if (!strcmp(option, "--")) {
      ++first;
      break;
    }
    if (!strcmp(option, "-h") || !strcmp(option, "--help")) {
      Usage(stdout);
      return 0;
    }
    if (!strcmp(option, "--version")) {
      printf("%s %s\n", kProgram, kudovane_version());
      return 0;
    }
    if (!strcmp(option, "--wait") && first + 1 < argc && Seconds(argv[first + 1]) >= 0) {
      wait = Seconds(argv[++first]);
      continue;
    }
    if (!strcmp(option, "--wait")) {
      fprintf(stderr, "%s: --wait needs a number of seconds\n", kProgram);
      return 2;
    }
    fprintf(stderr, "%s: unknown option %s\nRun %s --help for the usage.\n", kProgram, option, kProgram);
    return 2;
  }
  if (argc - first < 1 || argc - first > 2 || (argc - first == 2 && Seconds(argv[first + 1]) < 0)) {
    Usage(stderr);
    return 2;
  }
  const char *path = argv[first];
  if (argc - first == 2)
    hold = Seconds(argv[first + 1]);

  kudovane_controller *controller;
  if (kudovane_open(&controller) != KUDOVANE_OK) {
    fprintf(stderr, "%s: %s\n", kProgram, kudovane_last_error());
    return 1;
  }
  /* Both resize flags set: an item keeps its scale when the new picture's size differs. */
  if (kudovane_show(controller, path, 1, 1) != KUDOVANE_OK) {
    fprintf(stderr, "%s: %s\n", kProgram, kudovane_last_error());
    kudovane_close(controller);
    return 2;
  }
  const int32_t id = kudovane_last_id(controller);
  const char *session = kudovane_session();
  kudovane_outcome outcome = KUDOVANE_OUTCOME_NOT_TAKEN;
  /* The library takes whole milliseconds in an int: a longer wait is cut to about 24 days. */
  const double waitMs = wait * 1000 < 2147483647.0 ? wait * 1000 : 2147483647.0;
  kudovane_wait_shown(controller, id, (int)waitMs, &outcome);
  int status = 0;
  switch (outcome) {
    case KUDOVANE_OUTCOME_SHOWN:
      printf("%s: command %d shows %s%s%s\n", kProgram, (int)id, path, session ? " in session " : "",
             session ? session : "");
      PrintWhere(controller, id);
      break;
    case KUDOVANE_OUTCOME_FAILED:
      fprintf(stderr,
              "%s: every source that took command %d failed to load %s; they show the error texture\n",
              kProgram, (int)id, path);
      status = 3;
      break;
    case KUDOVANE_OUTCOME_STILL_LOADING:
      fprintf(stderr, "%s: command %d was still loading %s after %g s\n", kProgram, (int)id, path, wait);
      status = 4;
      break;
    case KUDOVANE_OUTCOME_NOT_TAKEN:
      fprintf(stderr,
              "%s: no source took command %d within %g s%s%s: is a host with a Kudovane source running?\n",
              kProgram, (int)id, wait, session ? " in session " : "", session ? session : "");
      status = 4;
      break;
  }
  fflush(stdout);
  Pause(hold);
  kudovane_close(controller);
  return status;
}
