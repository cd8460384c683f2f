#include "image/RetiredPictures.h"

#include <new>
#include <utility>

#include "image/worker/DecodeWorker.h"

RetiredPictures::~RetiredPictures() {
  ReleaseRetired();
}

void RetiredPictures::Retire(Texture *texture) {
  ReleaseRetired();
  texture_ = texture;
}

void RetiredPictures::ReleaseRetired() {
  if (!texture_)
    return;
  texture_->Release();
  texture_ = nullptr;
}

// A worker that is not running takes nothing, nor does one for whose job memory runs out:
// the last reference, and the memory, go here.
void RetiredPictures::FreeOnWorker(std::shared_ptr<const void> held) {
  if (!held)
    return;
  try {
    ModuleDecodeWorker().PostIfRunning(std::make_shared<FreeJob>(std::move(held)));
  } catch (const std::bad_alloc &) {
  }
}
