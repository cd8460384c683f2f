// Opening a GIF file into a decoder as a load on the given thread reads it, for tests and
// benchmarks that drive the decoder and player themselves.
#pragma once

#include <string>
#include <utility>

#include "image/gif/GifAnimation.h"
#include "image/memory/FileBytes.h"

// Drops the lines of a GIF's checks.
class QuietAnimationLog : public AnimationLog {
public:
  void Warning(const std::wstring &) override {}
  void Line(const std::wstring &) override {}
};

// Reads the file at path with the reader of on into gif's heap and opens it; kFailed when it
// could not be read. heap must be gif's.
inline AnimationOutcome OpenGifFile(GifAnimation &gif, Heap heap, const std::wstring &path,
                                    RunsOn on = RunsOn::kCallingThread) {
  FileBytes bytes;
  if (FileReader(on, heap).Read(path.c_str(), kMaxGifFileSize, &bytes) != FileRead::kRead)
    return AnimationOutcome::kFailed;
  QuietAnimationLog log;
  return gif.Open(std::move(bytes), path.c_str(), log);
}

// Reads the file at path as the worker does and opens it in animation, a decoder of the
// runtime's heap (a WebP's or an APNG's, or a GIF's made for that heap).
inline AnimationOutcome OpenAnimationFile(Animation &animation, const std::wstring &path) {
  FileBytes bytes;
  if (FileReader(RunsOn::kWorker, Heap::kRuntime).Read(path.c_str(), UINT32_MAX, &bytes) != FileRead::kRead)
    return AnimationOutcome::kFailed;
  QuietAnimationLog log;
  return animation.Open(std::move(bytes), path.c_str(), log);
}
