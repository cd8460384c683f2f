// Polls one file from frame time only: at most one platform call per check interval, and a
// reload asked once the file has changed and then held still, or, for a file that could not
// be opened, once it can be.
#pragma once

#include "host/OBSApi.h"
#include "platform/Files.h"

// What a check sees of a file: nothing (missing, unreadable) or its size and write time.
struct FileState {
  bool present = false;
  platform::FileInfo info = {0, 0, false};
};

// The file at path as it is now.
FileState ReadFileState(const wchar_t *path);

class FilePoll {
public:
  // Frame time between two checks.
  static constexpr float kCheckSeconds = 0.25f;

  // Polls path from seen, the state its last load saw (read before that load, so that
  // a change during the load shows at the first check). A path that names a directory or
  // a device, or an empty path, is not polled. Replaces any earlier poll.
  void Start(const wchar_t *path, const FileState &seen);
  // Polls path, a file that is there but could not be opened, with one open check per
  // interval; asks for a reload once it opens, changed or not, and then stops. Replaces any
  // earlier poll.
  void StartUntilOpenable(const wchar_t *path);
  void Stop();

  // Adds frame time and checks when the interval is over. True when it is time to load the
  // file again.
  bool Tick(float seconds);

private:
  enum class Waiting { Nothing, Change, Openable };

  // One file-information call: the file differs from what the load saw and held still
  // since the previous check.
  bool CheckChange();
  // One open and close: the file can be opened now.
  bool CheckOpenable();

  Waiting waitingFor = Waiting::Nothing;
  String path;
  // What the load saw, and what the previous check saw.
  FileState loaded, previous;
  // A check has seen the file differ from what the load saw (gone, or rewritten).
  bool changed = false;
  float sinceCheck = 0.0f;
};
