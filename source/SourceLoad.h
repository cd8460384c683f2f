// A source's load: who started it and what its end is to do. A load that runs in the
// background is held as one value until its end is known, when the follow of its file and
// the scene item's rescale are decided.
#pragma once

#include "host/OBSApi.h"
#include "image/ZorbanuBitmapImage.h"
#include "source/FileFollow.h"

struct SourceLoad {
  FileFollow::Cause cause;
  Vect2 sizeBefore;  // the natural size shown before the load, or that a superseded one would have shown
  bool rescale;      // its end keeps the scene item's scale
  // Where the load may run: the worker with "loadInBackground", construction's stays here.
  RunsOn runsOn;
  bool monitor = false;  // the "monitor" setting read when it started
  String path{};         // the "path" it loads, read when it started
};
