// A folder of a test's own under the system's temporary folder, removed with what it holds,
// so that tests leave nothing in the run folder.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "platform/Platform.h"

class TempFolder {
public:
  explicit TempFolder(const std::string &name) {
    path_ = std::filesystem::temp_directory_path() /
            ("kudovane-" + name + "-" + std::to_string(platform::Native().ProcessId()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    // A program that just exited may still hold its file for a moment on Windows.
    for (int attempt = 0; attempt < 50; ++attempt) {
      std::error_code error;
      std::filesystem::remove_all(path_, error);
      if (!error)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  TempFolder(const TempFolder &) = delete;
  TempFolder &operator=(const TempFolder &) = delete;

  const std::filesystem::path &Path() const { return path_; }
  // The UTF-8 path of name inside the folder.
  std::string File(const std::string &name) const { return (path_ / name).u8string(); }
  // The same path as wide text for the host's calls: the temporary folder's path and the
  // names tests use are ASCII, so each byte is one character.
  std::wstring WideFile(const std::string &name) const {
    const std::string path = File(name);
    return std::wstring(path.begin(), path.end());
  }

private:
  std::filesystem::path path_;
};
