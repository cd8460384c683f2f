// What the host asks of the file system for its scene file: whether it is missing, where
// its links lead, whether the user may write it, and replacing it in one step.
#pragma once

#include <filesystem>
#include <string>

namespace hostapp {

// True only when nothing is at path: a folder, a pipe or a path that cannot be examined
// is there, and is refused as a scene file rather than made anew.
bool IsMissing(const std::filesystem::path &path);
// True when something other than a regular file is at path once its links are followed: a
// folder, a FIFO or device natively, a folder or named pipe on Windows. Opening such a path
// to write could wait for a reader without end, so it is refused as an output file.
bool IsNoRegularFile(const std::filesystem::path &path);
// The file that path finally names once its symbolic links are followed (path itself when
// it is no link). A dangling link gives the path it points to.
std::filesystem::path FollowLinks(std::filesystem::path path);
// True for an existing file the user may not write: natively one whose mode gives no one
// write permission (so that even root keeps a 0444 file) or that the effective user may not
// write; on Windows one with the read-only attribute. A missing file is not read-only.
bool IsReadOnly(const std::filesystem::path &path);
// Empty when a new file can be made beside the file path leads to (tried with a file of
// this process's own, removed at once); otherwise the system's reason.
std::string CannotCreateBeside(const std::filesystem::path &path);

// New content for target, written to a temporary file of this replacement's own beside
// target (named after target, this process and a counter, so that no one else's file and
// no other save is touched), then renamed over target: target holds the old or the new
// content, never a part of one. The temporary file goes with the object unless it took
// target's place.
class FileReplacement {
public:
  explicit FileReplacement(std::filesystem::path target);
  ~FileReplacement();
  FileReplacement(const FileReplacement &) = delete;
  FileReplacement &operator=(const FileReplacement &) = delete;

  // Creates the temporary file, with target's permissions (and natively, when run as
  // root, its owner) when target exists.
  bool Create();
  // Writes bytes to the temporary file and flushes them to the disk; closes it.
  bool Write(const std::string &bytes);
  // Renames the temporary file over target.
  bool Commit();

  const std::filesystem::path &Temporary() const { return temporary_; }

private:
  void CloseFile();

  std::filesystem::path target_;
  std::filesystem::path temporary_;
#if defined(_WIN32)
  void *file_ = nullptr;  // HANDLE; nullptr when closed
#else
  int file_ = -1;
#endif
  bool created_ = false;
};

}  // namespace hostapp
