// The handle behind kudovane_controller: the blocks it holds open, its window and the ids
// it gives, and the calling thread's last error.
#pragma once

#include <deque>
#include <string>

#include "controlkit/CommandText.h"
#include "controlkit/kudovane_control.h"
#include "platform/Platform.h"

namespace controlkit {

// A named block (of kBlockBytes unless told) created or opened and mapped whole through the
// current platform; unmapped and closed on destruction.
class MappedBlock {
public:
  MappedBlock() = default;
  ~MappedBlock();
  MappedBlock(const MappedBlock &) = delete;
  MappedBlock &operator=(const MappedBlock &) = delete;

  // Creates or opens the block and maps all of it; false with the error set.
  bool Open(const wchar_t *name, const char *shownName, uint32_t bytes = kBlockBytes);
  bool IsOpen() const { return view_ != nullptr; }
  volatile char16_t *Units() const { return static_cast<volatile char16_t *>(view_); }
  void *View() const { return view_; }

private:
  platform::Handle handle_ = nullptr;
  void *view_ = nullptr;
};

// Sets the calling thread's last error; returns result, for the failure paths.
kudovane_result Fail(kudovane_result result, const std::string &message);
// The platform's last error as " (system error N)".
std::string SystemError();

}  // namespace controlkit

struct kudovane_controller {
  controlkit::MappedBlock command;
  controlkit::IdSequence ids;
  int32_t lastId = 0;
  // The sources' status block, once kudovane_list_sources or kudovane_wait_shown opened it.
  controlkit::MappedBlock status;
  // Once kudovane_open_window has made them; the window goes first on destruction, so no
  // message arrives once the block is gone.
  controlkit::MappedBlock notification;
  platform::MessageWindow window;
  bool windowOpen = false;
  std::deque<kudovane_notification> arrived;
};
