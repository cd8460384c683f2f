// A source's load: who started it and what its end is to do. A load that runs in the
// background is held as one value until its end is known, when the follow of its file and
// the scene item's rescale are decided.
#pragma once

#include <optional>

#include "host/OBSApi.h"
#include "image/ZorbanuBitmapImage.h"
#include "source/FileFollow.h"

struct SourceLoad {
  FileFollow::Cause cause;
  Vect2 sizeBefore;  // the natural size shown before the load
  bool rescale;      // its end keeps the scene item's scale
  // Where the load may run: the worker with "loadInBackground", construction's stays here.
  RunsOn runsOn;
  bool monitor = false;  // the "monitor" setting read when it started

  // What next's end is to do when it replaces pending: a settings update keeps the rescale
  // of the command it replaces, from the size shown before that command, as if the
  // command's picture had shown first; a newer command or reload decides by its own rule.
  static SourceLoad Replacing(const std::optional<SourceLoad> &pending, SourceLoad next) {
    if (pending && pending->rescale && next.cause == FileFollow::Cause::Settings) {
      next.rescale = true;
      next.sizeBefore = pending->sizeBefore;
    }
    return next;
  }
};
