// Opening APNG fixtures as the decode worker reads files, and hearing the lines told.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "image/apng/ApngAnimation.h"
#include "image/memory/FileBytes.h"
#include "tests/support/ApngWriter.h"
#include "tests/support/RecordingLog.h"
#include "tests/support/TempFolder.h"

// Writes bytes as name in folder and opens them as the worker reads a file.
inline AnimationOutcome OpenApng(ApngAnimation &animation, const TempFolder &folder, const std::string &name,
                                 const std::vector<uint8_t> &bytes, RecordingLog &log) {
  if (!apngwriter::WriteFile(folder.File(name), bytes))
    return AnimationOutcome::kFailed;
  FileBytes file;
  const std::wstring path = folder.WideFile(name);
  if (FileReader(RunsOn::kWorker, Heap::kRuntime).Read(path.c_str(), UINT32_MAX, &file) != FileRead::kRead)
    return AnimationOutcome::kFailed;
  return animation.Open(std::move(file), path.c_str(), log);
}

// The frame image's pixel at x, y as 0xRRGGBBAA.
inline uint32_t PixelAt(const Animation &animation, unsigned x, unsigned y) {
  const uint8_t *pixel = animation.FrameImage() + (size_t(y) * animation.Width() + x) * 4;
  return uint32_t(pixel[0]) << 24 | uint32_t(pixel[1]) << 16 | uint32_t(pixel[2]) << 8 | pixel[3];
}
