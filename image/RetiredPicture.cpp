#include "image/RetiredPicture.h"

#include <new>
#include <utility>

#include "image/worker/DecodeWorker.h"

RetiredPicture::~RetiredPicture() {
  ReleaseRetired();
}

void RetiredPicture::Retire(Texture *texture) {
  ReleaseRetired();
  texture_ = texture;
}

void RetiredPicture::ReleaseRetired() {
  if (!texture_)
    return;
  texture_->Release();
  texture_ = nullptr;
}

// A worker that is not running takes nothing, nor does one for whose job memory runs out:
// the last reference, and the memory, go here.
void RetiredPicture::FreeOnWorker(std::shared_ptr<const void> held) {
  if (!held)
    return;
  try {
    ModuleDecodeWorker().PostIfRunning(std::make_shared<FreeJob>(std::move(held)));
  } catch (const std::bad_alloc &) {
  }
}
