// Whether a source follows its picture's file after a load: told when a load starts and
// when it finished, it starts and stops the poll of the file and keeps the load it follows,
// whose reload it asks for.
#pragma once

#include "host/OBSApi.h"
#include "source/FilePoll.h"
#include "source/SourceLoad.h"

class FileFollow {
public:
  // Before the load of path: notes what the load will see of the file.
  void LoadStarting(const String &path);
  // After load: a failed load, or any load with monitor, follows its file; else following
  // ends. A file that is there but cannot be opened is followed until it can be, a file
  // that opened but did not decode until it changes.
  void LoadFinished(const SourceLoad &load, bool failed);
  // Ends following, as when the picture is released.
  void Stop() { poll.Stop(); }

  // Adds frame time; true when the followed file is to be loaded again.
  bool Tick(float seconds) { return poll.Tick(seconds); }
  // The load whose file is followed.
  const SourceLoad &Followed() const { return followed; }

private:
  // One open check, right after a failed load: the host's loader cannot say why it failed.
  bool ThereButNotOpenable(const String &path) const;

  FilePoll poll;
  // What the load in progress saw of its file before it started.
  FileState seen;
  SourceLoad followed;
};
