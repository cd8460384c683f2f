// A source's load, from who started it to the picture it shows: where it may run, what it
// loads, and whether its end rescales the scene item. Who starts a load decides its rescale,
// here only: the host never asks for one, a command with a non-zero resize hint does, and a
// reload of a followed file asks as the load it follows did.
#pragma once

#include "host/OBSApi.h"
#include "image/ZorbanuBitmapImage.h"

struct SourceLoad {
  // Started by the host's settings, or by construction (which stays on the calling thread).
  static SourceLoad OfSettings(const Vect2 &sizeBefore, RunsOn runsOn) {
    return {sizeBefore, false, false, runsOn};
  }
  // Started by a command, with its two resize hints.
  static SourceLoad OfCommand(const Vect2 &sizeBefore, int hintA, int hintB) {
    const bool hinted = hintA != 0 || hintB != 0;
    return {sizeBefore, hinted, hinted, RunsOn::kWorker};
  }
  // This load's file again, once it changed or became openable.
  SourceLoad Reload(const Vect2 &sizeBefore) const {
    return {sizeBefore, reloadsRescale, reloadsRescale, RunsOn::kWorker};
  }

  Vect2 sizeBefore;      // the natural size shown before the load, or that a superseded one would have shown
  bool rescale = false;  // its end keeps the scene item's scale from sizeBefore
  bool reloadsRescale = false;  // and so do the reloads of its file (a rescale taken over does not)
  // Where the load may run: the worker with "loadInBackground", construction's stays here.
  RunsOn runsOn = RunsOn::kWorker;
  bool monitor = false;  // the "monitor" setting read when it started
  String path{};         // the "path" it loads, read when it started
};
