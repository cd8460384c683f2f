/*
 * Paces a source against the steady clock, timing its Tick and Render apart and noting the last
 * texture drawn.
 */
#include "bench/pairs/PacedFrames.h"

#include <thread>

#include "hostlib/HostLib.h"

namespace bench {

namespace {

int64_t Nanoseconds(Clock::duration duration) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
}

}  // namespace

PacedFrames::PacedFrames(ImageSource *source) : source_(source), start_(Clock::now()) {}

FrameResult PacedFrames::Next() {
  // Counted from the start, not from the last wake-up, so that oversleeping does not add up: frame
  // 60 is due 1 s after the start, however late frame 59 ran.
  const auto due = start_ + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(kFrameSeconds * double(frames_)));
  std::this_thread::sleep_until(due);
  ++frames_;
  FrameResult result;
  // Forgets the previous frame's draws, which would otherwise pass for this one's if Render drew
  // nothing.
  hostlib::ClearDraws();
  const auto tickStart = Clock::now();
  source_->Tick(float(kFrameSeconds));
  const auto renderStart = Clock::now();
  source_->Render(Vect2(0.0f, 0.0f), Vect2(float(hostlib::CanvasWidth()), float(hostlib::CanvasHeight())));
  result.shownAt = Clock::now();
  result.tickNs = Nanoseconds(renderStart - tickStart);
  result.renderNs = Nanoseconds(result.shownAt - renderStart);
  hostlib::DrawRecord record;
  if (hostlib::DrawCount() > 0 && hostlib::GetDraw(hostlib::DrawCount() - 1, &record))
    result.drawn = record.texture;
  return result;
}

}  // namespace bench
