// Whether a source follows its picture's file after a load, and whether a reload of the
// followed file keeps the scene item's scale. Told when a load starts and by whom, and
// when it finished; the watch's start and stop happen here only.
#pragma once

#include "host/OBSApi.h"
#include "source/FileWatch.h"

class FileFollow {
public:
  // Who started a load.
  enum class Cause {
    Settings,          // the host, or construction
    Command,           // a command whose resize hints are both 0
    CommandWithHints,  // a command with a non-zero resize hint
    Watch,             // the followed file changed or became openable
  };

  // Before the load of path: notes what the load will see of the file, and who started it.
  void LoadStarting(const String &path, Cause cause);
  // After it: a failed load, or any load with monitor, follows its file; else following
  // ends. A file that is there but cannot be opened is followed until it can be, a file
  // that opened but did not decode until it changes.
  void LoadFinished(bool failed, bool monitor);
  // Ends following, as when the picture is released.
  void Stop() { watch.Stop(); }

  // Adds frame time; true when the followed file is to be loaded again.
  bool Tick(float seconds) { return watch.Tick(seconds); }
  const String &Path() const { return watch.Path(); }
  // A reload of the followed file rescales the scene item only when a command with a
  // non-zero hint started the load that is followed.
  bool ReloadRescales() const { return followedByHints; }

private:
  // One open check, right after a failed load: the host's loader cannot say why it failed.
  bool ThereButNotOpenable() const;

  FileWatch watch;
  // The load in progress: its path, what it saw of the file before, and its hints.
  String path;
  FileState seen;
  bool startedByHints = false;
  // The followed load was started by a command with hints (or by reloads of one).
  bool followedByHints = false;
};
