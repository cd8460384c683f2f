// A source's load that runs in the background: what it was started for, kept until its
// end is known, when the follow of its file and the scene item's rescale are decided.
#pragma once

#include "host/OBSApi.h"
#include "source/FileFollow.h"

// What a load was started for.
struct LoadRequest {
  FileFollow::Cause cause;
  Vect2 sizeBefore;  // the natural size shown before the load
  bool rescale;      // its end keeps the scene item's scale
};

class PendingLoad {
public:
  // A load began in the background; it replaces a pending one, whose request is dropped.
  void Start(const LoadRequest &request, bool monitor) {
    request_ = request;
    monitor_ = monitor;
    waiting_ = true;
  }
  // No load is pending any more (a load on the calling thread replaced it).
  void Drop() { waiting_ = false; }
  bool Waiting() const { return waiting_; }

  // The pending load ended: its request; Waiting is false afterwards.
  const LoadRequest &Finish() {
    waiting_ = false;
    return request_;
  }
  // The "monitor" setting read when it started.
  bool Monitor() const { return monitor_; }

private:
  LoadRequest request_{FileFollow::Cause::Settings, Vect2(), false};
  bool monitor_ = false;
  bool waiting_ = false;
};
