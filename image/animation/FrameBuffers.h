// The frame buffers of one animation played on the worker, passed between its player and its frame
// jobs: the player gives each frame's buffer back once shown, and a job posted without one
// takes one only as it copies its frame. At the start of a play, before any frame has shown,
// only the frames decoded by then take fresh memory, not every frame posted ahead: a fresh
// 1920x1080 buffer costs its job a third more for its page faults, and the worker is still
// racing the clock. The host's thread never waits here for a job: its calls give up instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "image/memory/WorkerMemory.h"
#include "image/worker/DecodeWorker.h"

class FrameBuffers {
public:
  // Keeps at most most buffers; the room for them is made here.
  explicit FrameBuffers(unsigned most) : most_(most) { kept_.reserve(most); }
  FrameBuffers(const FrameBuffers &) = delete;
  FrameBuffers &operator=(const FrameBuffers &) = delete;

  // Host thread: keeps buffer (buffer is left empty); false, buffer left as it was, when as
  // many are kept as may be, or a job takes one this moment.
  bool TryGive(PixelBuffer &buffer);
  // Worker: a kept buffer, or an empty one when none is kept.
  PixelBuffer Take();
  // Worker: keeps buffer, unless as many are kept as may be.
  void Give(PixelBuffer buffer);

private:
  const unsigned most_;
  std::mutex mutex_;
  std::vector<PixelBuffer> kept_;
};

// Makes one frame buffer of bytes, its pages written, on the worker and keeps it in buffers.
// Posted as a play starts, it runs on another thread beside the first frame's decode, whose
// copy then finds its buffer made: the first frame is the one with the least time to spare.
class FrameBufferJob : public DecodeJob {
public:
  FrameBufferJob(std::shared_ptr<FrameBuffers> buffers, size_t bytes)
      : buffers_(std::move(buffers)), bytes_(bytes) {}

protected:
  void Run() override { buffers_->Give(PixelBuffer(bytes_)); }

private:
  const std::shared_ptr<FrameBuffers> buffers_;
  const size_t bytes_;
};
