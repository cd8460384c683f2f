// The controller the plugin launches in the end-to-end tests, which is not the test's
// child: it is ended when its guard goes.
#pragma once

#include <cstdint>
#include <string>

namespace e2e {

// A process known only by its id (the controller the plugin launched): the destructor
// ends it if it still runs and waits until it is gone.
class ProcessGuard {
public:
  ProcessGuard() = default;
  ~ProcessGuard();
  ProcessGuard(const ProcessGuard &) = delete;
  ProcessGuard &operator=(const ProcessGuard &) = delete;

  // Takes charge of the process id (0 for none) of a process whose program path holds
  // program; a process already guarded is ended first.
  void Guard(uint32_t id, const std::string &program);
  // Ends the guarded process, if any, and waits up to a few seconds until it is gone.
  void End();

private:
  uint32_t id_ = 0;
  std::string program_;
};

}  // namespace e2e
