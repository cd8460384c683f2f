// The host program's command line.
#pragma once

#include <string>

namespace hostapp {

struct HostOptions {
  // Scene data file (JSON); empty runs the default scene without saving it.
  std::string scenePath;
  // Frames to run; 0 with realtime runs until stopped.
  long frames = 1;
  // Frames per second; each Tick gets 1 / fps seconds.
  double fps = 30.0;
  // Paces frames to the wall clock.
  bool realtime = false;
  // Folder for PNG frames; empty writes none.
  std::string outDir;
  // Writes every every-th frame, starting with the first.
  long every = 1;
  int canvasWidth = 640;
  int canvasHeight = 360;
  // A file that also receives the host log; empty for none.
  std::string logPath;
  // No host log on standard error.
  bool quiet = false;
  // Prints the host's memory counters and longest Tick every statsEvery frames, and the
  // run's longest Tick at exit; 0 never.
  long statsEvery = 0;
  // A file that receives, after each frame, the frame marks each scene item shows; empty
  // for none.
  std::string marksPath;
  // Megabytes of released textures' storage kept for the next textures of similar sizes.
  long textureBudgetMb = 256;
};

enum class ParseResult { kRun, kHelp, kVersion, kError };

// Reads argv into options; on kError, error holds a one-line reason.
ParseResult ParseOptions(int argc, char **argv, HostOptions &options, std::string &error);
// The --help text.
const char *UsageText();
// The --version line.
const char *VersionText();

}  // namespace hostapp
