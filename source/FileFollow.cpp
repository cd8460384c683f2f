#include "source/FileFollow.h"

#include "platform/Platform.h"

void FileFollow::LoadStarting(const String &path) {
  // Read before the load, so that a change while it loads shows at the poll's first check.
  seen = ReadFileState(path);
}

void FileFollow::LoadFinished(const SourceLoad &load, bool failed) {
  if (!failed && !load.monitor) {
    poll.Stop();
    return;
  }
  followed = load;
  if (failed && ThereButNotOpenable(load.path)) {
    poll.StartUntilOpenable(load.path);
    return;
  }
  poll.Start(load.path, seen);
}

bool FileFollow::ThereButNotOpenable(const String &path) const {
  if (!seen.present || !seen.info.regularFile)
    return false;
  return !platform::Current().CanOpenForReading(path);
}
