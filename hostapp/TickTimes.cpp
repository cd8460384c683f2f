/*
 * Offers each tick to two records, one emptied by every TakeSpan and one kept for the whole run.
 */
#include "hostapp/TickTimes.h"

namespace hostapp {

void TickTimes::Add(std::chrono::steady_clock::duration time, const std::string &source, long frame) {
  Keep(span_, time, source, frame);
  Keep(run_, time, source, frame);
}

LongestTick TickTimes::TakeSpan() {
  LongestTick span = span_;
  span_ = LongestTick();
  return span;
}

void TickTimes::Keep(LongestTick &longest, std::chrono::steady_clock::duration time,
                     const std::string &source, long frame) {
  // Frame 0 marks an empty record, so even a first tick of zero length is kept; a tie keeps the
  // earlier tick.
  if (longest.frame != 0 && time <= longest.time) {
    return;
  }
  longest.time = time;
  longest.source = source;
  longest.frame = frame;
}

}  // namespace hostapp
