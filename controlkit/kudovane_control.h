/*
 * kudovane_control.h: the controller's side of the Kudovane image source.
 *
 * A controller is a program of its own that chooses what every Kudovane source of a running
 * host shows. It writes commands into the command block, and the host's plugin tells it,
 * through its window, which scene and source it serves. This library does both the way the
 * plugin reads and writes them, on Windows and on the POSIX stand-in of this project's own
 * host, where it also keeps the stand-in's rules for you: the session (KUDOVANE_SESSION,
 * default "default") that every name lives in, the names' form, and the lock every open
 * block must hold so that the host never takes it for a crashed program's leftover.
 *
 * A controller's life:
 *
 *     kudovane_controller *controller;
 *     if (kudovane_open(&controller) != KUDOVANE_OK) {       opens or creates the block
 *       fprintf(stderr, "%s\n", kudovane_last_error());
 *       return 1;
 *     }
 *     kudovane_show(controller, "C:\\pictures\\a.png", 1, 1); every source shows a.png
 *     ...                                                     keep it open while you run
 *     kudovane_close(controller);
 *
 * To know what became of a command, kudovane_wait_shown waits until a source shows its
 * picture (or every source that took it failed), and kudovane_list_sources tells what each
 * source of the session's hosts last did; both read the status block the plugin writes.
 *
 * A controller that also wants to hear from the plugin calls kudovane_open_window after
 * kudovane_open and then kudovane_wait regularly on that same thread. One the plugin
 * launched reads its command line with kudovane_parse_launch.
 *
 * Text in and out is UTF-8. Every call that can fail returns a kudovane_result; the reason
 * of the calling thread's last failure is kudovane_last_error(). A controller handle is used
 * by one thread at a time; different handles may be used on different threads.
 *
 * Calls from C, C++ and any language with a C foreign-function interface (Python's ctypes,
 * for one); link the static library with KUDOVANE_CONTROL_STATIC defined, or the shared one.
 */
#ifndef KUDOVANE_CONTROL_H
#define KUDOVANE_CONTROL_H

#include <stdint.h>

#if defined(_WIN32) && !defined(KUDOVANE_CONTROL_STATIC)
#ifdef KUDOVANE_CONTROL_BUILD
#define KUDOVANE_API __declspec(dllexport)
#else
#define KUDOVANE_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define KUDOVANE_API __attribute__((visibility("default")))
#else
#define KUDOVANE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What a call did. */
typedef enum kudovane_result {
  KUDOVANE_OK = 0,
  /* kudovane_wait: no notification came in time. */
  KUDOVANE_TIMEOUT = 1,
  /* A null pointer, or text the plugin would misread (see each call). */
  KUDOVANE_BAD_ARGUMENT = -1,
  /* The system refused a block or the window; kudovane_last_error() names its error. */
  KUDOVANE_SYSTEM_ERROR = -2,
  /* kudovane_open_window: another controller's window is open. */
  KUDOVANE_WINDOW_TAKEN = -3,
  /* kudovane_parse_launch: not the five arguments the plugin launches a controller with. */
  KUDOVANE_BAD_LAUNCH = -4
} kudovane_result;

/* Room, terminator included, for each text of the structures below. The plugin writes at
 * most 127 UTF-16 characters, which take at most 381 bytes of UTF-8. */
#define KUDOVANE_TEXT_SIZE 512

/* What the plugin tells the controller: the scene and the source it is to serve. */
typedef struct kudovane_notification {
  /* The block's text as it came, "3|SCENE|SOURCE" when well formed. */
  char text[KUDOVANE_TEXT_SIZE];
  /* 1 when text is "3|SCENE|SOURCE" with both identifiers there, else 0 (and they are empty). */
  int well_formed;
  char scene[KUDOVANE_TEXT_SIZE];
  char source[KUDOVANE_TEXT_SIZE];
} kudovane_notification;

/* The command line of a controller the plugin launched: "3 PID SCENE SOURCE 2". */
typedef struct kudovane_launch {
  /* The host process's id. */
  uint32_t host_process_id;
  char scene[KUDOVANE_TEXT_SIZE];
  char source[KUDOVANE_TEXT_SIZE];
  /* Index in argv of the first argument after the five: argc when there is none. */
  int next_argument;
} kudovane_launch;

/* What became of a source's last command. */
typedef enum kudovane_state {
  /* The picture is being loaded; the one before still shows. */
  KUDOVANE_STATE_LOADING = 1,
  /* The picture at path shows, width by height pixels. */
  KUDOVANE_STATE_SHOWN = 2,
  /* The picture at path could not be loaded: the red error texture shows. */
  KUDOVANE_STATE_FAILED = 3,
  /* No picture was asked for (a clear, or an empty path): the error texture shows. */
  KUDOVANE_STATE_EMPTY = 4
} kudovane_state;

/* Room, terminator included, for a source's path: the plugin keeps at most 352 UTF-16
 * characters of it, which take at most 1056 bytes of UTF-8. */
#define KUDOVANE_PATH_SIZE 1060

/* One source as the plugin last wrote it (kudovane_list_sources). */
typedef struct kudovane_source_status {
  /* The scene's and the source's identifiers ("sceneGuid" and "guid"); the plugin keeps
   * at most 64 UTF-16 characters of each. */
  char scene[KUDOVANE_TEXT_SIZE];
  char source[KUDOVANE_TEXT_SIZE];
  /* 1 when command_id is a command the source applied; 0 before its first, when it shows
   * the picture of its own settings. */
  int has_command;
  int32_t command_id;
  kudovane_state state;
  /* The picture's path as the command (or the source's settings) named it; path_cut is 1
   * when the plugin kept only its start. */
  char path[KUDOVANE_PATH_SIZE];
  int path_cut;
  /* The picture's natural size: the picture's when shown, 32 by 32 for the error texture,
   * 0 by 0 while loading. */
  uint32_t width;
  uint32_t height;
  /* The host process that wrote the entry, and when: milliseconds since 1970, UTC. */
  uint32_t host_process_id;
  int64_t written_ms;
  /* 1 when that host process has ended without freeing the entry: what it said no longer
   * shows anywhere. */
  int stale;
} kudovane_source_status;

/* What kudovane_wait_shown found. */
typedef enum kudovane_outcome {
  /* At least one source shows the command's picture. */
  KUDOVANE_OUTCOME_SHOWN = 1,
  /* Every source that took the command failed to load its picture, and none still loads it. */
  KUDOVANE_OUTCOME_FAILED = 2,
  /* The time ran out and no running source had taken the command. */
  KUDOVANE_OUTCOME_NOT_TAKEN = 3,
  /* The time ran out while sources that took the command were still loading its picture. */
  KUDOVANE_OUTCOME_STILL_LOADING = 4
} kudovane_outcome;

typedef struct kudovane_controller kudovane_controller;

/* Opens the command block "JXKudovane", creating it when no one has it open, and keeps it
 * open until kudovane_close: a command stays in the block only while someone holds it, and
 * the plugin's sources hold it only from their first look on. Command ids continue from
 * the one the block holds, so a controller that restarts never repeats one. On success
 * *controller is the new handle; on failure it is NULL. */
KUDOVANE_API kudovane_result kudovane_open(kudovane_controller **controller);

/* Closes the window, if open, and the blocks, and frees the handle. NULL does nothing. */
KUDOVANE_API void kudovane_close(kudovane_controller *controller);

/* Has every Kudovane source show the picture at path: writes "ID|PATH|RESIZE_A|RESIZE_B"
 * with a new id, the first character last, so that a poller never reads half a command.
 * path is as the host process sees it: on Windows (and under Wine, where a Linux file is
 * Z:\...) a Windows path, and a relative one is taken from the host's current folder.
 * resize_a and resize_b are flags, not sizes: when either is non-zero and the picture's
 * size differs from the one before, the scene item keeps its on-screen scale; when both are
 * 0 it keeps its size. KUDOVANE_BAD_ARGUMENT for an empty path (the plugin would ignore the
 * command), one holding "|" (it separates the fields), text that is not UTF-8, and a command
 * longer than the 1023 characters the plugin reads. */
KUDOVANE_API kudovane_result kudovane_show(kudovane_controller *controller, const char *path, int resize_a,
                                           int resize_b);

/* Has every source show no picture: writes a command with a new negative id. The resize
 * flags of the last picture command stay in effect, so a clear after one with flags set
 * also rescales the item to the 32 by 32 picture shown for no picture. */
KUDOVANE_API kudovane_result kudovane_clear(kudovane_controller *controller);

/* Writes text into the command block as it is, the first character last: for tools that
 * replay recorded commands. The plugin reads "ID|PATH|RESIZE_A|RESIZE_B" and only the first
 * 1023 characters; this call refuses only what does not fit the block (4095 UTF-16
 * characters), text that is empty or not UTF-8. Later ids of kudovane_show and kudovane_clear
 * continue beyond the one text starts with. */
KUDOVANE_API kudovane_result kudovane_write_text(kudovane_controller *controller, const char *text);

/* The id of the last command this handle wrote; 0 before the first. kudovane_wait_shown
 * takes it to wait for that command. */
KUDOVANE_API int32_t kudovane_last_id(const kudovane_controller *controller);

/* Lists the sources of the session's running hosts, as each last wrote the status block
 * "JXKudovaneStatus": up to capacity of them into entries, and the number there are into
 * *count (which may be more than capacity). Entries of a host that has ended are listed
 * with stale set; those a host is writing at that moment are read once it is done, so an
 * entry is never half old, half new. The block is opened on the first call and kept until
 * kudovane_close. With no host running *count is 0. KUDOVANE_BAD_ARGUMENT for a null
 * controller or count, or null entries with a capacity above 0. */
KUDOVANE_API kudovane_result kudovane_list_sources(kudovane_controller *controller,
                                                   kudovane_source_status *entries, int capacity, int *count);

/* Waits up to timeout_ms milliseconds until the command command_id (kudovane_last_id after
 * kudovane_show) is shown by at least one running source, or has failed in every source
 * that took it, looking at the status block every 10 ms. Failed is told once every running
 * source took the command, or at the end of the time. *outcome tells which:
 * KUDOVANE_OK with KUDOVANE_OUTCOME_SHOWN or KUDOVANE_OUTCOME_FAILED, or KUDOVANE_TIMEOUT
 * with KUDOVANE_OUTCOME_NOT_TAKEN or KUDOVANE_OUTCOME_STILL_LOADING. A source that moved on
 * to a newer command no longer counts for this one. Keep the controller open meanwhile: a
 * host that has not yet looked finds the command only while a handle holds the block. For
 * a clear's negative id, KUDOVANE_STATE_EMPTY counts as shown. KUDOVANE_BAD_ARGUMENT for a
 * null controller or outcome or a negative timeout. */
KUDOVANE_API kudovane_result kudovane_wait_shown(kudovane_controller *controller, int32_t command_id,
                                                 int timeout_ms, kudovane_outcome *outcome);

/* Creates the notification block "QuendrixFace" and the window "QuendrixKudovane控制台"
 * that the plugin sends message 1045 to after writing the block, natively its stand-in in
 * the session. Notifications are handled inside kudovane_wait, on the thread that calls this;
 * while that thread does not wait, a host thread that notifies waits for it up to a second.
 * KUDOVANE_WINDOW_TAKEN when another controller's window is open. */
KUDOVANE_API kudovane_result kudovane_open_window(kudovane_controller *controller);

/* Handles the window's messages for up to timeout_ms milliseconds (0: only those already
 * there) and returns at the first notification, copied into *notification: KUDOVANE_OK, or
 * KUDOVANE_TIMEOUT when none came. Notifications that came together are returned one a
 * call, in order. KUDOVANE_BAD_ARGUMENT when the window is not open. */
KUDOVANE_API kudovane_result kudovane_wait(kudovane_controller *controller, int timeout_ms,
                                           kudovane_notification *notification);

/* Reads the program's command line (main's argc and argv, the program's name first) as the
 * plugin launches a controller: "3", the host's process id in digits, the scene identifier,
 * the source identifier and "2". Arguments after these five must be options (starting with
 * "--"); they are left to the program. With argv NULL it reads the process's own command
 * line: on Windows the wide one, so that identifiers beyond the ANSI code page that main's
 * argv would garble arrive intact as UTF-8.
 * KUDOVANE_BAD_LAUNCH, with kudovane_last_error() naming the first wrong argument, else
 * KUDOVANE_OK with *launch filled in. */
KUDOVANE_API kudovane_result kudovane_parse_launch(int argc, const char *const *argv,
                                                   kudovane_launch *launch);

/* Natively, the session this process's names live in: KUDOVANE_SESSION, or "default" when it
 * is unset or empty. The host and its controller meet only within one session. A session name
 * is one name of 1 to 64 letters, digits, "-", "_" and ".", other than "." and "..": for any
 * other KUDOVANE_SESSION this gives NULL, with kudovane_last_error() saying why, and
 * kudovane_open fails with KUDOVANE_BAD_ARGUMENT. NULL on Windows, where the names are the
 * desktop session's. The text stays valid until the calling thread's next call of this
 * function. */
KUDOVANE_API const char *kudovane_session(void);

/* Why the calling thread's last failed call failed, in English; "" before any failure. */
KUDOVANE_API const char *kudovane_last_error(void);

/* The library's version, as "MAJOR.MINOR.PATCH". */
KUDOVANE_API const char *kudovane_version(void);

#ifdef __cplusplus
}
#endif

#endif /* KUDOVANE_CONTROL_H */
