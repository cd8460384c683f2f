// Busy loops of ordinary priority, one pinned to each core this process may use, for as long
// as the object lives: a machine whose every core other work keeps busy.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace bench {

class BusyLoops {
public:
  BusyLoops();
  ~BusyLoops();  // stops and joins the loops
  BusyLoops(const BusyLoops &) = delete;
  BusyLoops &operator=(const BusyLoops &) = delete;

  int Count() const { return int(threads_.size()); }

private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

}  // namespace bench
