/*
 * Plays a GIF by decoding one job at a time. Advance and Restart move the clock, take a finished
 * GifFrameJob and return true once its picture is due; Shown then marks it as on screen and posts
 * the next job. Player and job share one GifImage, so a job must be taken before another is
 * posted. The pixel buffer travels from ahead_ into the job and back.
 */
#include "image/GifAheadPlayer.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

std::mutex hookMutex;
std::function<void(unsigned)> beforeFrameDecode;

std::function<void(unsigned)> BeforeFrameDecode() {
  std::lock_guard<std::mutex> lock(hookMutex);
  return beforeFrameDecode;
}

}  // namespace

GifFrameJob::GifFrameJob(std::shared_ptr<GifImage> gif, unsigned first_, unsigned last_,
                         std::vector<uint8_t> buffer, unsigned play_)
    : DecodeJob(gif.get()),
      first(first_),
      last(last_),
      play(play_),
      pixels(std::move(buffer)),
      gif_(std::move(gif)) {}

void GifFrameJob::SetBeforeFrameDecode(std::function<void(unsigned frame)> hook) {
  std::lock_guard<std::mutex> lock(hookMutex);
  beforeFrameDecode = std::move(hook);
}

void GifFrameJob::Run(WorkerContext &) {
  // A copy, so the hook runs without hookMutex held and stays the same for the whole job.
  const std::function<void(unsigned)> hook = BeforeFrameDecode();
  for (unsigned i = first; i <= last; ++i) {
    if (hook)
      hook(i);
    if (!gif_->DecodeFrame(i))
      failed.push_back(i);
  }
  gif_->CopyFrameImage(pixels);
}

void GifFrameJob::RunFailed() {
  // Run may have listed some failures before it broke off; each frame must be listed once.
  failed.clear();
  for (unsigned i = first; i <= last; ++i)
    failed.push_back(i);
  std::vector<uint8_t>().swap(pixels);
}

void GifAheadPlayer::Start(std::shared_ptr<GifImage> gif, GifTimeline timeline, bool firstDecoded) {
  Stop();
  gif_ = std::move(gif);
  width_ = gif_->Width();
  height_ = gif_->Height();
  timeline_ = std::move(timeline);
  clock_.Start(timeline_);
  shown_ = 0;
  decoded_ = 0;
  furthestDecoded_ = 0;
  // Told here because furthestDecoded_ at 0 makes TellFailures skip frame 0.
  if (!firstDecoded)
    undecoded_.FrameNotDecoded(0);
}

bool GifAheadPlayer::Advance(float seconds) {
  if (!gif_)
    return false;
  clock_.Advance(seconds);
  return Update();
}

// A frame decoded ahead, or decoding, belongs to the play before: it never shows.
bool GifAheadPlayer::Restart() {
  if (!gif_)
    return false;
  if (clock_.Restart()) {
    ++restarts_;
    haveAhead_ = false;
  }
  return Update();
}

void GifAheadPlayer::Stop() {
  if (job_)
    job_->Cancel();  // a running job finishes on the decoder state it shares
  job_.reset();
  gif_.reset();
  clock_.Stop();
  haveAhead_ = false;
  std::vector<uint8_t>().swap(ahead_);
}

std::shared_ptr<const void> GifAheadPlayer::Drop() {
  struct Held {
    std::shared_ptr<GifImage> gif;
    std::vector<uint8_t> ahead;
    std::shared_ptr<GifFrameJob> job;
  };
  if (!gif_)
    return nullptr;
  if (job_)
    job_->Cancel();
  // Moved out before Stop, which would free them here.
  auto held = std::make_shared<Held>(Held{std::move(gif_), std::move(ahead_), std::move(job_)});
  Stop();
  return held;
}

void GifAheadPlayer::Shown() {
  shown_ = decoded_;
  haveAhead_ = false;
  DecodeAhead();
}

// A frame decoded ahead shows once it is due, or at once when it is late: a later frame
// than the shown one is due.
bool GifAheadPlayer::Update() {
  TakeFinishedJob();
  // gif_ is null also when the job just taken had failed and ended the play.
  if (job_ || !gif_)
    return false;
  if (haveAhead_)
    return clock_.Due() != shown_;
  DecodeAhead();
  return false;
}

// A job that failed as a whole (memory ran out) ends the play on the frame shown.
void GifAheadPlayer::TakeFinishedJob() {
  if (!job_ || !job_->Done())
    return;
  TellFailures(job_->first, job_->last, job_->failed);
  if (job_->Failed()) {
    Stop();
    return;
  }
  decoded_ = job_->last;
  ahead_ = std::move(job_->pixels);
  // A job posted in play 0 but taken after Restart made restarts_ 1 still updates decoded_ and
  // returns its buffer, but its picture is not shown.
  haveAhead_ = job_->play == restarts_;
  job_.reset();
}

void GifAheadPlayer::TellFailures(unsigned first, unsigned last, const std::vector<unsigned> &failed) {
  for (unsigned frame = first; frame <= last; ++frame) {
    // Loops decode frames again: with furthestDecoded_ at 3, a job for frames 0 to 5 tells only of
    // 4 and 5.
    if (int(frame) <= furthestDecoded_)
      continue;
    furthestDecoded_ = int(frame);
    if (std::find(failed.begin(), failed.end(), frame) != failed.end())
      undecoded_.FrameNotDecoded(frame);
  }
}

void GifAheadPlayer::DecodeAhead() {
  const unsigned due = clock_.Due();
  if (due != shown_)
    DecodeTo(due);
  else
    DecodeNext();
}

void GifAheadPlayer::DecodeNext() {
  if (job_ || clock_.Finished() || timeline_.PlayTime() == 0)
    return;
  // The frame due when the shown one ends, wrapping at the end of a play: with three frames of 100
  // each, frame 2 ends at 300, and 300 % 300 = 0 gives frame 0.
  const unsigned next = timeline_.FrameAt(timeline_.TimeBefore(shown_ + 1) % timeline_.PlayTime());
  if (next == shown_)
    return;  // the only frame that takes time
  DecodeTo(next);
}

void GifAheadPlayer::DecodeTo(unsigned target) {
  // Decoding only goes forward: with decoded_ at 4, target 7 decodes 5 to 7, while target 2 starts
  // over and decodes 0 to 2.
  const unsigned first = target > decoded_ ? decoded_ + 1 : 0;
  job_ = std::make_shared<GifFrameJob>(gif_, first, target, std::move(ahead_), restarts_);
  PostJob();
}

void GifAheadPlayer::PostJob() {
  // A job the worker refuses runs on the calling thread; a later Update takes its result the same
  // way.
  if (!ModuleDecodeWorker().Post(job_))
    job_->RunHere();
}
