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
  // A new load for request replaces the pending one, if any: what its end is to do. A
  // settings update keeps the rescale of the command it replaces, from the size shown
  // before that command, as if the command's picture had shown first; a newer command or
  // reload decides by its own rule. Nothing is pending afterwards.
  LoadRequest Replace(const LoadRequest &request) {
    LoadRequest ending = request;
    if (waiting_ && request_.rescale && request.cause == FileFollow::Cause::Settings) {
      ending.rescale = true;
      ending.sizeBefore = request_.sizeBefore;
    }
    waiting_ = false;
    return ending;
  }
  // A load began in the background for request, as Replace gave it.
  void Start(const LoadRequest &request, bool monitor) {
    request_ = request;
    monitor_ = monitor;
    waiting_ = true;
  }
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
