// Captures what the process writes to standard output (file descriptor 1) while alive.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#define KUDOVANE_DUP _dup
#define KUDOVANE_DUP2 _dup2
#define KUDOVANE_CLOSE _close
#define KUDOVANE_GETPID _getpid
#else
#include <unistd.h>
#define KUDOVANE_DUP dup
#define KUDOVANE_DUP2 dup2
#define KUDOVANE_CLOSE close
#define KUDOVANE_GETPID getpid
#endif

class StdoutCapture {
public:
  StdoutCapture()
      : path_(std::filesystem::temp_directory_path() /
              ("kudovane-stdout-" + std::to_string(KUDOVANE_GETPID()) + ".txt")) {
    std::fflush(stdout);
    saved_ = KUDOVANE_DUP(1);
    // Text mode, as a console or pipe is: the C runtime writes wide output to binary-mode
    // descriptors as raw UTF-16.
    std::FILE *file = std::fopen(path_.string().c_str(), "w");
    if (file) {
      KUDOVANE_DUP2(fileno(file), 1);
      std::fclose(file);
    }
  }
  ~StdoutCapture() { Finish(); }
  StdoutCapture(const StdoutCapture &) = delete;
  StdoutCapture &operator=(const StdoutCapture &) = delete;

  // Restores standard output and returns what was written to it meanwhile.
  std::string Finish() {
    if (saved_ < 0)
      return captured_;
    std::fflush(stdout);
    KUDOVANE_DUP2(saved_, 1);
    KUDOVANE_CLOSE(saved_);
    saved_ = -1;
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    captured_ = text.str();
#if defined(_WIN32)
    // Text-mode output may end lines with CR LF.
    for (size_t at = captured_.find("\r\n"); at != std::string::npos; at = captured_.find("\r\n", at))
      captured_.erase(at, 1);
#endif
    in.close();
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    return captured_;
  }

private:
  std::filesystem::path path_;
  int saved_ = -1;
  std::string captured_;
};
