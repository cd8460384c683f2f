// The real host with sixty of the plugin's sources under a cap on its memory. Each source
// shows a small blue picture in a cell of its own until the controller's command names a
// 4096 by 4096 green one, still or animated: far more of those than the cap holds. Sources
// whose picture does not fit are warned of (a still one ends with the red error texture and
// the host log tells why), and the host runs on to its end and exits 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "controlkit/kudovane_control.h"
#include "tests/memorycap/Png.h"
#include "tests/support/ApngWriter.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using memorycap::Frame;

const char kClassName[] =
    "QuendrixZorbanu\xE7\x9B\xB4\xE6\x92\xAD"
    "Kudovane\xE6\xBA\x90\xE6\x8F\x92\xE4\xBB\xB6";

// Sixty pictures of 64 MiB each need 3.75 GiB; the cap (KUDOVANE_MEMORY_CAP_MIB, the
// build's) leaves room for the host's start and some of them.
constexpr int kSources = 60;
constexpr int kBigWidth = 4096;
constexpr int kBigHeight = 4096;
constexpr long kCapMiB = KUDOVANE_MEMORY_CAP_MIB;
// Cells of 40 pixels in rows of 16 on the 640 by 360 canvas, each showing a 32 by 32 item.
constexpr int kColumns = 16;
constexpr int kCell = 40;
constexpr int kSide = 32;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kRed = 0xFF0000;
// A host that runs longer than this is stuck.
constexpr int kWaitMs = 180000;

#if defined(_WIN32)
const char kProgramName[] = "kudovane-host.exe";
#else
const char kProgramName[] = "kudovane-host";
#endif

// A build path as this program sees it: Linux paths are on drive Z: under Wine.
fs::path BuildPath(const char *path) {
#if defined(_WIN32)
  if (path[0] == '/')
    return fs::path(std::string("Z:") + path);
#endif
  return fs::path(path);
}

std::string ReadFile(const fs::path &path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path &path, const std::string &content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
}

int CellX(int source) {
  return 4 + (source % kColumns) * kCell;
}
int CellY(int source) {
  return 4 + (source / kColumns) * kCell;
}

// The colour each source shows in frame, sampled in the middle of its cell.
std::vector<uint32_t> CellColours(const Frame &frame) {
  std::vector<uint32_t> colours;
  for (int i = 0; i < kSources; ++i)
    colours.push_back(frame.At(CellX(i) + kSide / 2, CellY(i) + kSide / 2));
  return colours;
}

size_t CountOf(const std::vector<uint32_t> &colours, uint32_t colour) {
  return static_cast<size_t>(std::count(colours.begin(), colours.end(), colour));
}

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The controller's side: the command block, held open while it lives.
class Controller {
public:
  Controller() { result_ = kudovane_open(&controller_); }
  ~Controller() { kudovane_close(controller_); }
  Controller(const Controller &) = delete;
  Controller &operator=(const Controller &) = delete;

  bool Opened() const { return result_ == KUDOVANE_OK; }
  bool Show(const std::string &path) { return kudovane_show(controller_, path.c_str(), 0, 0) == KUDOVANE_OK; }

private:
  kudovane_controller *controller_ = nullptr;
  kudovane_result result_;
};

// The big picture: a still PNG, or an animated one of a full first frame and a small second.
enum class Picture { kPng, kApng };

void PrintTo(Picture picture, std::ostream *out) {
  *out << (picture == Picture::kPng ? "still PNG" : "animated PNG");
}

std::string Encoded(Picture picture) {
  if (picture == Picture::kPng)
    return memorycap::SolidPng(kBigWidth, kBigHeight, kGreen);
  apngwriter::Image image;
  image.width = kBigWidth;
  image.height = kBigHeight;
  image.frames = {apngwriter::SolidFrame(0, 0, kBigWidth, kBigHeight, (kGreen << 8) | 0xFF),
                  apngwriter::SolidFrame(0, 0, 1, 1, (kGreen << 8) | 0xFF)};
  const std::vector<uint8_t> bytes = apngwriter::Encode(image);
  return std::string(bytes.begin(), bytes.end());
}

class MemoryCapTest : public ::testing::TestWithParam<Picture> {
protected:
  void SetUp() override {
    fs::create_directories(Folder() / "plugins" / "ZorbanuKudovane");
    fs::copy_file(BuildPath(KUDOVANE_HOST_PROGRAM), Folder() / kProgramName);
    fs::copy_file(BuildPath(KUDOVANE_HOST_LIBRARY), Folder() / BuildPath(KUDOVANE_HOST_LIBRARY).filename());
    fs::copy_file(BuildPath(KUDOVANE_PLUGIN), Folder() / "plugins" / BuildPath(KUDOVANE_PLUGIN).filename());
    fs::copy(BuildPath(KUDOVANE_SHADERS), Folder() / "shaders", fs::copy_options::recursive);
    WriteFile(Folder() / "small.png", memorycap::SolidPng(8, 8, kBlue));
  }

  void WriteBigPicture() {
    const std::string big = Encoded(GetParam());
    ASSERT_FALSE(big.empty());
    WriteFile(BigPath(), big);
  }

  const fs::path &Folder() const { return folder_.Path(); }
  std::string BigPath() const { return (Folder() / "big.png").u8string(); }
  std::string HostLog() const { return ReadFile(Folder() / "host.log"); }

  // Every source shows small.png in its cell; "loadInBackground" as given.
  void WriteScene(bool loadInBackground) {
    Json scene = Json::object();
    scene["sceneGuid"] = "{SCENE}";
    for (int i = 0; i < kSources; ++i) {
      Json item = Json::object();
      item["class"] = kClassName;
      item["x"] = CellX(i);
      item["y"] = CellY(i);
      item["cx"] = kSide;
      item["cy"] = kSide;
      item["data"] = {{"guid", "{SOURCE-" + std::to_string(i) + "}"},
                      {"path", (Folder() / "small.png").u8string()},
                      {"loadInBackground", loadInBackground ? 1 : 0}};
      scene["Picture" + std::to_string(i)] = item;
    }
    WriteFile(Folder() / "scene.json", scene.dump(2));
  }

  // Starts the host in the run folder with its address space capped.
  bool StartCapped(ChildProcess &host, const std::vector<std::string> &arguments) {
    const ChildOptions options{Folder().u8string(), (Folder() / "output.txt").u8string()};
    const std::string program = (Folder() / kProgramName).u8string();
#if defined(_WIN32)
    return host.Start(program, arguments, options);
#else
    std::vector<std::string> shell = {
        "-c", "ulimit -v " + std::to_string(kCapMiB * 1024) + " && exec \"$0\" \"$@\"", program};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    return host.Start("/bin/sh", shell, options);
#endif
  }

  // Lines of the host log that hold every one of parts.
  size_t LinesHolding(const std::vector<std::string> &parts) const {
    size_t count = 0;
    for (const std::string &line : Lines(HostLog())) {
      bool all = true;
      for (const std::string &part : parts)
        all = all && line.find(part) != std::string::npos;
      count += all ? 1 : 0;
    }
    return count;
  }

  // The cells of a host's frame: some show the big picture and some not, and each that does
  // not was warned of. A still picture that did not fit shows the error texture, warned as
  // not loaded, and the host told why. An animated one may instead have its first frame
  // warned as not decoded (it shows nothing, as a damaged frame), or its texture refused by
  // the host, which tells why.
  void ExpectOutOfMemoryEndings(const Frame &frame) {
    ASSERT_EQ(frame.width, 640);
    const std::vector<uint32_t> colours = CellColours(frame);
    const size_t shown = CountOf(colours, kGreen);
    std::cout << shown << " of " << kSources << " sources show the picture under a cap of " << kCapMiB
              << " MiB\n";
    EXPECT_GE(shown, 1u) << "the cap held no picture";
    EXPECT_LT(shown, size_t(kSources)) << "the cap held every picture";
    const std::string quoted = "'" + BigPath() + "'";
    const size_t notLoaded = LinesHolding({"ZorbanuBitmapImage::Init: could not", quoted});
    if (GetParam() == Picture::kPng) {
      EXPECT_EQ(shown + CountOf(colours, kRed), size_t(kSources)) << HostLog();
      EXPECT_EQ(notLoaded, CountOf(colours, kRed)) << HostLog();
      EXPECT_NE(HostLog().find("out of memory"), std::string::npos) << HostLog();
      return;
    }
    const size_t notDecoded = LinesHolding({"Warning, couldn't decode frame 0 of " + BigPath()});
    const size_t refused = LinesHolding({"GS: out of memory for a texture of " + std::to_string(kBigWidth) +
                                         " by " + std::to_string(kBigHeight) + " pixels"});
    EXPECT_GE(notLoaded + notDecoded + refused, kSources - shown) << HostLog();
  }

  TempFolder folder_{"memory-cap-" +
                     std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKIP_UNDER_SANITIZER() GTEST_SKIP() << "a sanitizer reserves more address space than any cap allows"
#else
#define SKIP_UNDER_SANITIZER() (void)0
#endif

// Loads in the host's Tick: the host's own loader runs out, on the host's thread.
TEST_P(MemoryCapTest, LoadsOnTheHostThreadThatDoNotFitAreWarnedAndTheHostRunsOn) {
  SKIP_UNDER_SANITIZER();
  ASSERT_NO_FATAL_FAILURE(WriteBigPicture());
  WriteScene(false);
  Controller controller;
  ASSERT_TRUE(controller.Opened()) << kudovane_last_error();
  ASSERT_TRUE(controller.Show(BigPath())) << kudovane_last_error();

  ChildProcess host;
  ASSERT_TRUE(StartCapped(
      host, {"--scene", "scene.json", "--frames", "3", "--out", "frames", "--log", "host.log", "--quiet"}));
  ASSERT_EQ(host.Wait(kWaitMs), 0) << ReadFile(Folder() / "output.txt") << HostLog();

  Frame last;
  ASSERT_TRUE(memorycap::DecodeFrame(ReadFile(Folder() / "frames" / "frame-00002.png"), &last));
  ExpectOutOfMemoryEndings(last);
}

// Loads in the background: the decode worker runs out, or the host making the texture in a
// Tick, and then its loader. The host runs until every source has ended its load.
TEST_P(MemoryCapTest, BackgroundLoadsThatDoNotFitAreWarnedAndTheHostRunsOn) {
  SKIP_UNDER_SANITIZER();
#if defined(_WIN32)
  GTEST_SKIP() << "Wine delivers no stop request to a host started without a console";
#endif
  ASSERT_NO_FATAL_FAILURE(WriteBigPicture());
  WriteScene(true);
  Controller controller;
  ASSERT_TRUE(controller.Opened()) << kudovane_last_error();
  ASSERT_TRUE(controller.Show(BigPath())) << kudovane_last_error();

  ChildProcess host;
  ASSERT_TRUE(StartCapped(host, {"--scene", "scene.json", "--realtime", "--frames", "0", "--every", "3",
                                 "--out", "frames", "--log", "host.log", "--quiet"}));
  // Until a frame shows no source with its first picture (each has ended its load); a frame
  // still being written does not read.
  Frame last;
  const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < due && host.Wait(0) == -1) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<fs::path> frames;
    std::error_code none;
    for (const fs::directory_entry &entry : fs::directory_iterator(Folder() / "frames", none))
      frames.push_back(entry.path());
    std::sort(frames.begin(), frames.end());
    for (auto frame = frames.rbegin(); frame != frames.rend() && frame != frames.rbegin() + 2; ++frame) {
      Frame read;
      if (!memorycap::DecodeFrame(ReadFile(*frame), &read) || read.width != 640)
        continue;
      last = read;
      ended = CountOf(CellColours(read), kBlue) == 0;
      break;
    }
  }
  ASSERT_TRUE(ended) << HostLog();
  host.RequestStop();
  ASSERT_EQ(host.Wait(kWaitMs), 0) << ReadFile(Folder() / "output.txt") << HostLog();
  ExpectOutOfMemoryEndings(last);
}

INSTANTIATE_TEST_SUITE_P(Pictures, MemoryCapTest, ::testing::Values(Picture::kPng, Picture::kApng),
                         [](const ::testing::TestParamInfo<Picture> &info) {
                           return std::string(info.param == Picture::kPng ? "Png" : "AnimatedPng");
                         });

}  // namespace
