// Tells controllers, through the status block, what a source last did with their commands:
// which command it applied, and whether its picture is loading, shown or failed.
#pragma once

#include <cstdint>

#include "controller/StatusLayout.h"
#include "host/OBSApi.h"
#include "platform/SharedMemory.h"

namespace controller {

// One source's entry in the status block. Written only on the host thread that drives the
// source, when something changes; the entry is claimed at the first write without a lock
// (a compare-and-swap on its owner, taking over entries of processes that have ended) and
// freed when the holder goes. When every entry is taken the source is not listed.
class SourceStatus {
public:
  SourceStatus();
  // Frees the entry and closes the block.
  ~SourceStatus();
  SourceStatus(const SourceStatus &) = delete;
  SourceStatus &operator=(const SourceStatus &) = delete;

  // A load of path started for command commandId (-1: none applied yet); the identifiers
  // are read from the scene-level element's "sceneGuid" and the data element's "guid".
  void LoadStarted(XElement *sceneElement, XElement *data, int commandId, const String &path);
  // The load that started last ended: failed (the error texture shows) or shown at size.
  void LoadEnded(bool failed, const Vect2 &size);

private:
  // Opens the block and claims an entry, once; false while neither can be had.
  bool Ready();
  bool OpenBlock();
  bool Claim();
  // Writes the entry from entry_ under its sequence.
  void Publish();
  // Empties the entry and gives up the claim.
  void Free();

  platform::Handle mapping_ = nullptr;
  void *view_ = nullptr;
  status::Entry *slot_ = nullptr;
  uint64_t owner_ = 0;
  bool warnedFull_ = false;
  // What the next Publish writes.
  status::Entry entry_;
};

}  // namespace controller
