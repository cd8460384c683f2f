// The source as the host holds it: each operation the host calls runs behind the entry
// guard, so that none lets an exception out into the host.
#pragma once

#include "source/VoteImageSource.h"

class GuardedSource final : public VoteImageSource {
public:
  using VoteImageSource::VoteImageSource;

  void Tick(float seconds) override;
  void Render(const Vect2 &position, const Vect2 &size) override;
  // (0, 0) when the size cannot be had.
  Vect2 GetSize() const override;
  void UpdateSettings() override;
  void BeginScene() override;
  void EndScene() override;
};
