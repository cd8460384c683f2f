#include "plugin/GuardedSource.h"

#include "plugin/EntryGuard.h"

// Holds for the host: it allocates and zero-fills a VoteImageSource's size.
static_assert(sizeof(GuardedSource) == sizeof(VoteImageSource), "the guard adds no state");

void GuardedSource::Tick(float seconds) {
  Guarded(L"VoteImageSource::Tick", [&] { VoteImageSource::Tick(seconds); });
}

void GuardedSource::Render(const Vect2 &position, const Vect2 &size) {
  Guarded(L"VoteImageSource::Render", [&] { VoteImageSource::Render(position, size); });
}

Vect2 GuardedSource::GetSize() const {
  return Guarded(L"VoteImageSource::GetSize", Vect2(), [this] { return VoteImageSource::GetSize(); });
}

void GuardedSource::UpdateSettings() {
  Guarded(L"VoteImageSource::UpdateSettings", [this] { VoteImageSource::UpdateSettings(); });
}

void GuardedSource::BeginScene() {
  Guarded(L"VoteImageSource::BeginScene", [this] { VoteImageSource::BeginScene(); });
}

void GuardedSource::EndScene() {
  Guarded(L"VoteImageSource::EndScene", [this] { VoteImageSource::EndScene(); });
}
