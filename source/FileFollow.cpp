#include "source/FileFollow.h"

#include "platform/Platform.h"

void FileFollow::LoadStarting(const String &newPath, Cause cause) {
  path = newPath;
  // Read before the load, so that a change while it loads shows at the watch's first check.
  seen = ReadFileState(path);
  // A reload keeps the hints of the load it follows.
  if (cause != Cause::Watch)
    startedByHints = cause == Cause::CommandWithHints;
  else
    startedByHints = followedByHints;
}

void FileFollow::LoadFinished(bool failed, bool monitor) {
  if (!failed && !monitor) {
    watch.Stop();
    return;
  }
  followedByHints = startedByHints;
  if (failed && ThereButNotOpenable()) {
    watch.StartUntilOpenable(path);
    return;
  }
  watch.Start(path, seen);
}

bool FileFollow::ThereButNotOpenable() const {
  if (!seen.present || !seen.info.regularFile)
    return false;
  return !platform::Current().CanOpenForReading(path);
}
