#include "source/FilePoll.h"

#include "platform/Platform.h"

namespace {

bool Same(const FileState &a, const FileState &b) {
  if (a.present != b.present)
    return false;
  if (!a.present)
    return true;
  return a.info.size == b.info.size && a.info.lastWriteTime == b.info.lastWriteTime &&
         a.info.regularFile == b.info.regularFile;
}

}  // namespace

FileState ReadFileState(const wchar_t *path) {
  FileState state;
  state.present = path && path[0] && platform::Current().GetFileInfo(path, &state.info);
  return state;
}

void FilePoll::Start(const wchar_t *newPath, const FileState &seen) {
  Stop();
  if (!newPath || !newPath[0])
    return;
  if (seen.present && !seen.info.regularFile)
    return;
  waitingFor = Waiting::Change;
  path = newPath;
  loaded = seen;
  previous = seen;
}

void FilePoll::StartUntilOpenable(const wchar_t *newPath) {
  Stop();
  if (!newPath || !newPath[0])
    return;
  waitingFor = Waiting::Openable;
  path = newPath;
}

void FilePoll::Stop() {
  waitingFor = Waiting::Nothing;
  changed = false;
  sinceCheck = 0.0f;
}

bool FilePoll::Tick(float seconds) {
  if (waitingFor == Waiting::Nothing)
    return false;
  sinceCheck += seconds;
  if (sinceCheck < kCheckSeconds)
    return false;
  sinceCheck = 0.0f;
  if (waitingFor == Waiting::Openable)
    return CheckOpenable();
  return CheckChange();
}

bool FilePoll::CheckChange() {
  FileState now = ReadFileState(path);
  const bool stillSinceLastCheck = Same(now, previous);
  previous = now;
  if (!Same(now, loaded))
    changed = true;
  // A file that is gone, or is no longer a file, waits for its next change.
  if (!now.present || !now.info.regularFile)
    return false;
  if (!changed || !stillSinceLastCheck)
    return false;
  // Asks once per change, whether or not the caller starts the poll again.
  loaded = now;
  changed = false;
  return true;
}

bool FilePoll::CheckOpenable() {
  if (!platform::Current().CanOpenForReading(path))
    return false;
  // Asks once: the reload that follows starts the next poll.
  Stop();
  return true;
}
