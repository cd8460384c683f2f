/*
 * Builds the inputs of a host run and turns what the run leaves behind into values that a test can
 * compare. One colour table serves both directions: SolidPng paints from it, and Nearest maps the
 * pixels of the written frames back to it. HostRun::SetUp must run before a test starts the host,
 * since it copies the programs and sets the environment that child processes inherit. From then on
 * controller.log is the link to the launched controller: its text gives the process id that
 * controller_ guards.
 */
#include "tests/e2e/HostRun.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <system_error>

#include "tests/support/ChildProcess.h"

#include "stb_image.h"
#include "stb_image_write.h"

namespace e2e {

namespace {

// How long the controller may take to start and to print what it got.
constexpr int kControllerWaitMs = 10000;

struct Rgb {
  Colour colour;
  int r, g, b;
};
const Rgb kColours[] = {{Colour::kBlack, 0, 0, 0},
                        {Colour::kGreen, 0, 160, 0},
                        {Colour::kBlue, 0, 0, 255},
                        {Colour::kRed, 255, 0, 0}};

// The PNG file of width by height RGBA pixels; empty when it cannot be encoded.
std::string EncodePng(int width, int height, const std::vector<uint8_t> &pixels) {
  std::string png;
  const int written = stbi_write_png_to_func(
      [](void *context, void *data, int size) {
        static_cast<std::string *>(context)->append(static_cast<char *>(data), size);
      },
      &png, width, height, 4, pixels.data(), width * 4);
  return written ? png : std::string();
}

// Binary mode keeps PNG bytes from newline translation on Windows. The stream closes on return, so
// another process can then read the whole content.
void WriteBytes(const fs::path &path, const std::string &bytes, std::ios::openmode mode) {
  std::ofstream file(path, std::ios::binary | mode);
  file << bytes;
}

}  // namespace

fs::path BuiltPath(const std::string &path) {
#ifdef _WIN32
  // "/build/host" becomes "Z:\build\host"; a path that does not start with a slash passes
  // unchanged.
  if (!path.empty() && path[0] == '/') {
    std::string windows = "Z:" + path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return fs::path(windows);
  }
#endif
  return fs::path(path);
}

// A file that does not exist yet gives an empty string, so tests can poll a log before its process
// has created it.
std::string ReadFile(const fs::path &path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

void WriteFile(const fs::path &path, const std::string &content) {
  WriteBytes(path, content, std::ios::trunc);
}

void AppendFile(const fs::path &path, const std::string &content) {
  WriteBytes(path, content, std::ios::app);
}

Json OneItemScene(const std::string &sceneGuid, int cx, int cy, const Json &data) {
  return {{"sceneGuid", sceneGuid},
          {"Item", {{"class", kClassName}, {"x", 0}, {"y", 0}, {"cx", cx}, {"cy", cy}, {"data", data}}}};
}

bool Contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// Counts matches that do not overlap: "aa" is in "aaa" once. The part must not be empty, or the
// search would never advance.
size_t CountOf(const std::string &text, const std::string &part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

const char *Name(Colour colour) {
  switch (colour) {
    case Colour::kBlack:
      return "black";
    case Colour::kGreen:
      return "green";
    case Colour::kBlue:
      return "blue";
    case Colour::kRed:
      return "red";
  }
  return "?";
}

std::ostream &operator<<(std::ostream &out, Colour colour) {
  return out << Name(colour);
}

// Picks the smallest squared distance, so shades count too: (0, 255, 0) is 9025 from green and
// 65025 from black, and is green. On a tie the earlier table row wins.
Colour Nearest(const uint8_t *rgb) {
  Colour best = Colour::kBlack;
  int bestDistance = 1 << 30;
  for (const Rgb &k : kColours) {
    const int distance =
        (rgb[0] - k.r) * (rgb[0] - k.r) + (rgb[1] - k.g) * (rgb[1] - k.g) + (rgb[2] - k.b) * (rgb[2] - k.b);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = k.colour;
    }
  }
  return best;
}

std::string SolidPng(int width, int height, Colour colour) {
  // The result is dereferenced unchecked, so every Colour needs a row in kColours.
  const Rgb &rgb = *std::find_if(std::begin(kColours), std::end(kColours),
                                 [colour](const Rgb &k) { return k.colour == colour; });
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = static_cast<uint8_t>(rgb.r);
    pixels[i + 1] = static_cast<uint8_t>(rgb.g);
    pixels[i + 2] = static_cast<uint8_t>(rgb.b);
    pixels[i + 3] = 255;
  }
  return EncodePng(width, height, pixels);
}

std::string NoisyGradientPng(int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  // The fixed seed gives the same picture on every run; the unsigned arithmetic wraps by
  // definition.
  uint32_t noise = 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t *pixel = &pixels[(static_cast<size_t>(y) * width + x) * 4];
      noise = noise * 1664525u + 1013904223u;
      // The top three bits, 0 to 7. With them red and blue stay within 46 and green within 140 to
      // 186, so no byte overflows and Nearest finds green at any pixel.
      const int grain = static_cast<int>(noise >> 29);
      pixel[0] = static_cast<uint8_t>(x * 40 / width + grain);
      pixel[1] = static_cast<uint8_t>(140 + y * 40 / height + grain);
      pixel[2] = static_cast<uint8_t>((x + y) * 40 / (width + height) + grain);
      pixel[3] = 255;
    }
  }
  return EncodePng(width, height, pixels);
}

bool LoadFrame(const fs::path &path, Frame *frame) {
  int channels = 0;
  // Asking for 4 channels gives RGBA whatever the file holds, which Frame::At relies on. After a
  // failure the frame must not be used: rgba still has its earlier content.
  unsigned char *pixels = stbi_load(path.string().c_str(), &frame->width, &frame->height, &channels, 4);
  if (!pixels) {
    return false;
  }
  frame->rgba.assign(pixels, pixels + static_cast<size_t>(frame->width) * frame->height * 4);
  stbi_image_free(pixels);
  return true;
}

// Throws when the folder does not exist, so a caller that polls must create it or check for it
// first.
std::vector<fs::path> SortedFiles(const fs::path &folder) {
  std::vector<fs::path> files;
  for (const auto &entry : fs::directory_iterator(folder)) {
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<Colour> Shown(const fs::path &folder) {
  std::vector<Colour> shown;
  Frame frame;
  for (const fs::path &file : SortedFiles(folder)) {
    // Frame::At does not check bounds, so a frame without a pixel at (10, 10) is skipped.
    if (!LoadFrame(file, &frame) || frame.width <= 10 || frame.height <= 10)
      continue;
    const Colour corner = frame.At(10, 10);
    // Only neighbours are compared: blue, blue, red, blue gives blue, red, blue.
    if (shown.empty() || shown.back() != corner)
      shown.push_back(corner);
  }
  return shown;
}

void HostRun::SetUp() {
  const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string safe = std::string(test->test_suite_name()) + "_" + test->name();
  // Parameterised tests have slashes in their names, which would otherwise make nested folders.
  std::replace_if(
      safe.begin(), safe.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  folder_ = BuiltPath(KUDOVANE_E2E_RUNS) / safe;
  // Nothing to remove is fine on a first run. If an old program file stays behind, copy_file below
  // throws, because it does not overwrite.
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
  fs::create_directories(folder_ / "plugins" / "ZorbanuKudovane");
  const fs::path host = BuiltPath(KUDOVANE_HOST_PROGRAM);
  hostProgram_ = folder_ / host.filename();
  fs::copy_file(host, hostProgram_);
  fs::copy_file(BuiltPath(KUDOVANE_HOST_LIBRARY), folder_ / BuiltPath(KUDOVANE_HOST_LIBRARY).filename());
  fs::copy_file(BuiltPath(KUDOVANE_PLUGIN), folder_ / "plugins" / BuiltPath(KUDOVANE_PLUGIN).filename());
  fs::copy_file(BuiltPath(KUDOVANE_CONTROLLER), folder_ / "plugins" / "ZorbanuKudovane" / "Kudovane.exe");
  fs::copy(BuiltPath(KUDOVANE_SHADERS), folder_ / "shaders", fs::copy_options::recursive);

  // Set anew for each test, so an earlier test's script or time limit does not carry over. A test
  // that needs other values sets them after this and before it starts the host.
  SetEnvironment("KUDOVANE_CONTROLLER_LOG", (folder_ / "controller.log").string());
  SetEnvironment("KUDOVANE_CONTROLLER_SCRIPT", "");
  // A controller outlives the test by no more than this, even if nothing ends it.
  SetEnvironment("KUDOVANE_CONTROLLER_SECONDS", "20");
}

void HostRun::TearDown() {
  std::string log = ControllerLog();
  // With no "started with" in the log the wait ends at once, so a test whose controller may still
  // be launching calls WaitForController first.
  WaitFor(2000, [&] {
    log = ControllerLog();
    return !Contains(log, "started with") || Contains(log, "serving as process");
  });
  GuardController(log);
}

bool HostRun::WaitForController(const std::string &text) {
  return WaitFor(kControllerWaitMs, [&] {
    const std::string log = ControllerLog();
    // Guarding at every poll means the controller is ended with the test even when the text never
    // comes.
    GuardController(log);
    return Contains(log, text);
  });
}

void HostRun::EndController() {
  GuardController(ControllerLog());
  controller_.End();
}

void HostRun::GuardController(const std::string &log) {
  const std::string marker = "serving as process ";
  // Takes the first id in the log, so a test that runs the host twice moves controller.log away
  // between the runs.
  const size_t at = log.find(marker);
  if (at != std::string::npos) {
    controller_.Guard(static_cast<uint32_t>(std::stoul(log.substr(at + marker.size()))), "Kudovane.exe");
  }
}

}  // namespace e2e
