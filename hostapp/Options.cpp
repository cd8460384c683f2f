#include "hostapp/Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "hostapp/FileSystem.h"

namespace hostapp {

namespace {

// Largest canvas side accepted: keeps the canvas within a few hundred megabytes.
const long kMaxCanvasSide = 8192;

// A whole decimal number from min to max, nothing else in the text.
bool ParseWhole(const char *text, long min, long max, long &out) {
  // strtol would skip a leading space and accept a plus sign, so both are refused first. A minus
  // sign passes here and is left to the range check.
  if (*text == '\0' || *text == ' ' || *text == '+') {
    return false;
  }
  char *end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  long value = std::strtol(text, &end, 10);
  // For "12x" the end pointer stops at the x, so the text is refused. A lone "-" converts nothing
  // and leaves end at the start, which fails the same way.
  if (errno != 0 || *end != '\0' || value < min || value > max) {
    return false;
  }
  out = value;
  return true;
}

// A finite number above zero, nothing else in the text.
bool ParsePositive(const char *text, double &out) {
  if (*text == '\0' || *text == ' ') {
    return false;
  }
  char *end = nullptr;
  double value = std::strtod(text, &end);
  // strtod also reads "inf" and "nan", and gives infinity for a number too large. NaN would pass
  // the comparison with zero, so the finite check is needed as well.
  if (*end != '\0' || !std::isfinite(value) || value <= 0.0) {
    return false;
  }
  out = value;
  return true;
}

// "WxH" with both sides from 1 to kMaxCanvasSide.
bool ParseCanvas(const char *text, int &width, int &height) {
  // Splits at the first x: "1280x720" gives "1280" and "720". In "640x360x2" the height text is
  // "360x2", which ParseWhole refuses.
  const char *x = std::strpbrk(text, "xX");
  if (x == nullptr) {
    return false;
  }
  std::string widthText(text, x);
  long w = 0;
  long h = 0;
  if (!ParseWhole(widthText.c_str(), 1, kMaxCanvasSide, w) || !ParseWhole(x + 1, 1, kMaxCanvasSide, h)) {
    return false;
  }
  // Stored only once both sides are valid, so a bad value leaves the earlier canvas size in place.
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

// Stores the value of option name; false when the value is bad.
bool ApplyOption(const std::string &name, const char *value, HostOptions &options) {
  if (name == "--scene") {
    options.scenePath = value;
    return !options.scenePath.empty();
  }
  if (name == "--frames") {
    return ParseWhole(value, 0, 1000000000L, options.frames);
  }
  if (name == "--fps") {
    return ParsePositive(value, options.fps);
  }
  if (name == "--out") {
    options.outDir = value;
    return !options.outDir.empty();
  }
  if (name == "--every") {
    return ParseWhole(value, 1, 1000000000L, options.every);
  }
  if (name == "--canvas") {
    return ParseCanvas(value, options.canvasWidth, options.canvasHeight);
  }
  if (name == "--stats") {
    return ParseWhole(value, 1, 1000000000L, options.statsEvery);
  }
  if (name == "--marks") {
    options.marksPath = value;
    return !options.marksPath.empty();
  }
  if (name == "--texture-budget") {
    return ParseWhole(value, 0, 1000000L, options.textureBudgetMb);
  }
  if (name == "--log") {
    options.logPath = value;
    return !options.logPath.empty();
  }
  return false;
}

bool TakesValue(const std::string &name) {
  return name == "--scene" || name == "--frames" || name == "--fps" || name == "--out" || name == "--every" ||
         name == "--canvas" || name == "--log" || name == "--stats" || name == "--marks" ||
         name == "--texture-budget";
}

// An output file given by option name must be a regular file or not yet exist.
bool CheckOutputFile(const std::string &path, const char *name, std::string &error) {
  if (path.empty() || !IsNoRegularFile(std::filesystem::path(path))) {
    return true;
  }
  error = std::string("the ") + name + " file " + path + " is not a regular file";
  return false;
}

}  // namespace

ParseResult ParseOptions(int argc, char **argv, HostOptions &options, std::string &error) {
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (name == "--help" || name == "-h") {
      return ParseResult::kHelp;
    }
    if (name == "--version") {
      return ParseResult::kVersion;
    }
    if (name == "--realtime") {
      options.realtime = true;
      continue;
    }
    if (name == "--quiet") {
      options.quiet = true;
      continue;
    }
    if (!TakesValue(name)) {
      error = "unknown option '" + name + "' (see --help)";
      return ParseResult::kError;
    }
    if (i + 1 >= argc) {
      error = "option " + name + " needs a value (see --help)";
      return ParseResult::kError;
    }
    const char *value = argv[++i];
    if (!ApplyOption(name, value, options)) {
      error = std::string("bad value '") + value + "' for " + name + " (see --help)";
      return ParseResult::kError;
    }
  }
  if (!CheckOutputFile(options.marksPath, "--marks", error) ||
      !CheckOutputFile(options.logPath, "--log", error)) {
    return ParseResult::kError;
  }
  return ParseResult::kRun;
}

const char *UsageText() {
  return "Usage: kudovane-host [options]\n"
         "Loads every plugin module in plugins/ of the current folder and runs one scene.\n"
         "\n"
         "  --scene FILE   scene data (JSON); a missing file is created with the default scene\n"
         "                 (one source of each registered class). Saved back after a successful\n"
         "                 run. Without --scene the default scene runs and is not saved.\n"
         "  --frames N     frames to run (default 1); with --realtime, 0 runs until stopped\n"
         "                 (Ctrl+C or SIGTERM finish the current frame and exit cleanly)\n"
         "  --fps F        frames per second (default 30); each Tick gets 1/F seconds\n"
         "  --realtime     pace frames to the wall clock\n"
         "  --out DIR      write frames as DIR/frame-00000.png, frame-00001.png, ... (DIR is created)\n"
         "  --every K      write every K-th frame, starting with the first (default 1)\n"
         "  --canvas WxH   canvas size in pixels (default 640x360)\n"
         "  --log FILE     also write the host log to FILE\n"
         "  --quiet        no host log on standard error\n"
         "  --stats N      every N frames, print what the host keeps: log lines, draw records,\n"
         "                 textures, shaders and the host allocator's blocks; and the longest\n"
         "                 time one source's Tick took in those frames (at exit: in the run)\n"
         "  --marks FILE   after each frame, write to FILE a line: the frame's number (from 0), the\n"
         "                 microseconds from the start of the run to the end of its drawing, and\n"
         "                 the frame mark (a number drawn as a row of black and white cells in a\n"
         "                 picture's top-left corner) read at each scene item, -1 where none shows\n"
         "                 (FILE, like the --log one, is a regular file or does not exist yet)\n"
         "  --texture-budget MB\n"
         "                 storage of released textures kept for the next textures of similar\n"
         "                 sizes, as a graphics driver keeps it (default 256; 0 keeps none)\n"
         "  --version      the version\n"
         "  --help         this text\n"
         "\n"
         "Environment (Linux only):\n"
         "  KUDOVANE_SESSION  the session whose shared blocks, windows and lock files the plugin\n"
         "                    uses (default \"default\"); a controller reaches the host only in the\n"
         "                    same session; one name of 1 to 64 letters, digits, '-', '_' and\n"
         "                    '.', other than \".\" and \"..\" (any other is refused, status 2)\n"
         "\n"
         "Exit status: 0 after a clean run, 1 when the scene or a plugin fails, 2 for bad options\n"
         "or a refused session name.\n";
}

const char *VersionText() {
  // The version is joined to its neighbours at compile time, so KUDOVANE_VERSION must be a string
  // literal.
  return "kudovane-host " KUDOVANE_VERSION "\n";
}

}  // namespace hostapp
