#include "image/animation/FrameBuffers.h"

#include <utility>

bool FrameBuffers::TryGive(PixelBuffer &buffer) {
  std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock() || kept_.size() >= most_)
    return false;
  kept_.push_back(std::move(buffer));  // into the room reserved: never allocates
  buffer = PixelBuffer();
  return true;
}

PixelBuffer FrameBuffers::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (kept_.empty())
    return {};
  PixelBuffer buffer = std::move(kept_.back());
  kept_.pop_back();
  return buffer;
}

void FrameBuffers::Give(PixelBuffer buffer) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (kept_.size() < most_)
    kept_.push_back(std::move(buffer));
}
