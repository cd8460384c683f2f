// Opening a WebP file into the decoder as the decode worker's load reads it, keeping the
// lines its checks tell.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "image/memory/FileBytes.h"
#include "image/webp/WebpAnimation.h"
#include "tests/support/RecordingLog.h"

// Read by the decode worker's reader unless on says otherwise; kFailed, with no line, when
// the file could not be read.
inline AnimationOutcome OpenWebpFile(WebpAnimation &webp, const std::wstring &path, RecordingLog &log,
                                     RunsOn on = RunsOn::kWorker, Heap heap = Heap::kRuntime) {
  FileBytes bytes;
  if (FileReader(on, heap).Read(path.c_str(), kMaxWebpFileSize, &bytes) != FileRead::kRead)
    return AnimationOutcome::kFailed;
  return webp.Open(std::move(bytes), path.c_str(), log);
}

// Whether two RGBA canvases show the same: equal pixels, except that the colour of a pixel
// transparent in both does not show. The index of the first that differs, or -1.
inline long FirstShownDifference(const uint8_t *shown, const std::vector<uint8_t> &expected) {
  for (size_t i = 0; i < expected.size(); i += 4) {
    if (shown[i + 3] == 0 && expected[i + 3] == 0)
      continue;
    for (size_t c = 0; c < 4; ++c) {
      if (shown[i + c] != expected[i + c])
        return long(i / 4);
    }
  }
  return -1;
}
