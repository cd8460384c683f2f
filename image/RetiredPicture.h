// What a picture swap leaves for later, so that the Tick that shows a new picture only makes
// its texture: the old texture, released by the next Tick on the host thread that owns it,
// and the old picture's memory of the C runtime heap, freed on the decode worker.
#pragma once

#include <memory>

#include "host/OBSApi.h"

class RetiredPicture {
public:
  RetiredPicture() = default;
  ~RetiredPicture();  // ReleaseRetired()
  RetiredPicture(const RetiredPicture &) = delete;
  RetiredPicture &operator=(const RetiredPicture &) = delete;

  // Keeps texture (nullptr for none) until the next ReleaseRetired; one retired before it that
  // is still held is released first, so that no more than one waits.
  void Retire(Texture *texture);
  // Releases the retired texture, if any, through its own release call: the first step of
  // the Tick after a swap, and of the loader's release.
  void ReleaseRetired();

  // Frees held on the decode worker once the posting thread's deferral ends, off the host's
  // thread; here at once when the worker is stopped (the module is unloading).
  static void FreeOnWorker(std::shared_ptr<const void> held);

private:
  Texture *texture_ = nullptr;
};
