// The frame marks the host's canvas shows: after each frame, one line of a text file with
// the frame's number (from 0), the microseconds from the run's start (when frame 0 was due)
// to the end of its drawing, and the mark read at each scene item, in item order (-1 where
// the item shows none).
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "hostlib/HostLib.h"

namespace hostapp {

class FrameMarks {
public:
  FrameMarks() = default;
  ~FrameMarks();
  FrameMarks(const FrameMarks &) = delete;
  FrameMarks &operator=(const FrameMarks &) = delete;

  // Creates or empties the file at path; false with a reason in error when it cannot.
  bool Open(const std::string &path, std::string &error);
  bool IsOpen() const { return file_ != nullptr; }
  // The line of frame, drawn on the canvas by then, sinceStart after the run's start.
  void Write(long frame, std::chrono::steady_clock::duration sinceStart, const hostlib::StandInScene &scene);
  // Writes out what is kept and closes the file; false with a reason when a line was lost.
  bool Close(std::string &error);

private:
  FILE *file_ = nullptr;
  std::string path_;
};

}  // namespace hostapp
