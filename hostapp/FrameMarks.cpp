/*
 * Writes one text line per frame: the frame number, its time in microseconds and the mark read
 * from the canvas under each scene item. Open must succeed before the first Write, which uses the
 * file without checking it. Close reports lost output, and the destructor only closes what Close
 * has not.
 */
#include "hostapp/FrameMarks.h"

#include <cmath>

#include "framemark/FrameMark.h"

namespace hostapp {

namespace {

// The canvas pixels the item at index covers.
framemark::Area ItemArea(const hostlib::StandInScene &scene, int index) {
  const Vect2 position = scene.ItemPosition(index);
  const Vect2 size = scene.ItemSize(index);
  framemark::Area area;
  // Rounds to the nearest pixel instead of cutting off, so a position of 9.6 gives 10, not 9.
  area.x = static_cast<int>(std::lround(position.x));
  area.y = static_cast<int>(std::lround(position.y));
  area.width = static_cast<int>(std::lround(size.x));
  area.height = static_cast<int>(std::lround(size.y));
  return area;
}

}  // namespace

FrameMarks::~FrameMarks() {
  if (file_ != nullptr) {
    std::fclose(file_);
  }
}

bool FrameMarks::Open(const std::string &path, std::string &error) {
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) {
    error = "cannot open frame mark file " + path;
    return false;
  }
  path_ = path;
  return true;
}

void FrameMarks::Write(long frame, std::chrono::steady_clock::duration sinceStart,
                       const hostlib::StandInScene &scene) {
  const long long micros = std::chrono::duration_cast<std::chrono::microseconds>(sinceStart).count();
  std::fprintf(file_, "%ld %lld", frame, micros);
  for (int i = 0; i < scene.ItemCount(); ++i) {
    const int mark = framemark::Read(hostlib::CanvasPixels(), hostlib::CanvasWidth(), hostlib::CanvasHeight(),
                                     ItemArea(scene, i));
    std::fprintf(file_, " %d", mark);
  }
  std::fputc('\n', file_);
}

bool FrameMarks::Close(std::string &error) {
  if (file_ == nullptr) {
    return true;
  }
  // The stream's error flag catches a failed earlier write, and fclose catches a failure in
  // flushing the last buffer. The flag has to be read first, as the stream is gone after fclose.
  const bool failed = std::ferror(file_) != 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (failed || !closed) {
    error = "cannot write frame mark file " + path_;
    return false;
  }
  return true;
}

}  // namespace hostapp
