// The real kudovane-host in a run folder laid out per test: frames, the calls a plugin's
// sources receive, scene data kept across runs, and failures that leave the scene alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/Platform.h"
#include "tests/support/ChildProcess.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#define STB_IMAGE_IMPLEMENTATION
#include "stb_image.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Lines = std::vector<std::string>;

#if defined(_WIN32)
const char kProgramName[] = "kudovane-host.exe";
const char kModuleSuffix[] = ".dll";
#else
const char kProgramName[] = "kudovane-host";
const char kModuleSuffix[] = ".so";
#endif

const char kSourceName[] = "Recording记录";
const char kClassName[] = "RecordingSource记录源";
// A scene whose only source has a class no plugin registers.
const char kForeignScene[] = "{\n  \"Other\": {\n    \"class\": \"NoSuchClass\",\n    \"x\": 1\n  }\n}\n";
// A scene of one recording source, which counts its runs in its data.
const char kRecordingScene[] =
    "{\n  \"Recording记录\": {\n    \"class\": \"RecordingSource记录源\",\n    \"data\": {}\n  }\n}\n";
// A host that runs longer than this is stuck: it is reported as failed and ended.
const int kWaitLimitMs = 60000;

// A build path as this program sees it: Linux paths are on drive Z: under Wine.
fs::path BuildPath(const char *path) {
#if defined(_WIN32)
  if (path[0] == '/') {
    return fs::path(std::string("Z:") + path);
  }
#endif
  return fs::path(path);
}

struct Image {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;

  // Red, green, blue and alpha of one pixel packed as 0xRRGGBBAA.
  uint32_t Pixel(int x, int y) const {
    const unsigned char *p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
  }
};

const uint32_t kBlack = 0x000000FFu;
const uint32_t kRed = 0xFF0000FFu;

// Objects nested depth levels deep, the top level counting as the first: {"a": {"a": {}}}.
std::string NestedObjects(int depth) {
  std::string text;
  for (int i = 1; i < depth; ++i) {
    text += "{\"a\": ";
  }
  return text + "{}" + std::string(static_cast<size_t>(depth - 1), '}');
}

// A file that is not a regular one and whose reader would wait for a writer: a FIFO
// natively, a named pipe on Windows. Gone with the object.
class WaitingPipe {
public:
  // name: a file name in folder natively; part of the pipe's name on Windows.
  WaitingPipe(const fs::path &folder, const std::string &name) {
#if defined(_WIN32)
    path_ = "\\\\.\\pipe\\kudovane-hostapp-" + std::to_string(platform::Native().ProcessId()) + "-" + name;
    handle_ = CreateNamedPipeA(path_.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
    made_ = handle_ != INVALID_HANDLE_VALUE;
    (void)folder;
#else
    path_ = (folder / name).string();
    made_ = mkfifo(path_.c_str(), 0600) == 0;
#endif
  }
  ~WaitingPipe() {
#if defined(_WIN32)
    if (made_) {
      CloseHandle(handle_);
    }
#else
    std::remove(path_.c_str());
#endif
  }
  WaitingPipe(const WaitingPipe &) = delete;
  WaitingPipe &operator=(const WaitingPipe &) = delete;

  bool Made() const {
    return made_;
  }
  const std::string &Path() const {
    return path_;
  }

private:
  std::string path_;
  bool made_ = false;
#if defined(_WIN32)
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#endif
};

// A run folder of its own: the host program, the host library, plugins/ (holding a
// controller folder with a file the host must not load) and whatever the test adds.
class HostRunTest : public ::testing::Test {
protected:
  void SetUp() override { LayOut(); }

  void TearDown() override {
    RemoveEnvironment("KUDOVANE_HOSTAPP_FAIL_LOAD");
    RemoveEnvironment("KUDOVANE_HOSTAPP_NO_SOURCE");
    RemoveEnvironment("KUDOVANE_HOSTAPP_LOG_TICKS");
    RemoveEnvironment("KUDOVANE_HOSTAPP_LEVEL");
    RemoveEnvironment("KUDOVANE_HOSTAPP_SLOW_TICK");
    RemoveEnvironment("KUDOVANE_HOSTAPP_HOLD");
    if (!HasFailure()) {
      std::error_code ignored;
      fs::remove_all(folder_, ignored);
    }
  }

  // A fresh run folder and environment.
  void LayOut() {
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char &c : name) {
      if (!std::isalnum(static_cast<unsigned char>(c))) {
        c = '-';
      }
    }
    // The process id keeps builds that test at the same time apart.
    folder_ = fs::temp_directory_path() /
              ("kudovane-hostapp-" + std::to_string(platform::Native().ProcessId()) + "-" + name);
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "plugins" / "ZorbanuKudovane");
    fs::path library = BuildPath(KUDOVANE_HOST_LIBRARY);
    fs::copy_file(BuildPath(KUDOVANE_HOST_PROGRAM), folder_ / kProgramName);
    fs::copy_file(library, folder_ / library.filename());
    WriteText(std::string("plugins/ZorbanuKudovane/not-a-plugin") + kModuleSuffix, "not a module");
    SetEnvironment("KUDOVANE_HOSTAPP_RECORD", "calls.txt");
    RemoveEnvironment("KUDOVANE_HOSTAPP_FAIL_LOAD");
  }

  // The image plugin itself, for what its sources show when the host refuses a file.
  void AddImagePlugin() {
    fs::path plugin = BuildPath(KUDOVANE_PLUGIN);
    fs::copy_file(plugin, folder_ / "plugins" / plugin.filename());
  }

  void AddTestPlugin() {
    fs::copy_file(BuildPath(KUDOVANE_TEST_PLUGIN),
                  folder_ / "plugins" / (std::string("recording") + kModuleSuffix));
  }

  // output: the file in the run folder that gets the host's standard output and error.
  bool Start(ChildProcess &host, const Lines &arguments, const std::string &output = "output.txt") {
    return host.Start((folder_ / kProgramName).u8string(), arguments,
                      {folder_.u8string(), (folder_ / output).u8string()});
  }

  // Runs the host to its end; its exit status.
  int Run(const Lines &arguments) {
    ChildProcess host;
    if (!Start(host, arguments)) {
      ADD_FAILURE() << "cannot start " << kProgramName << " (error " << host.StartError() << ")";
      return -1;
    }
    return host.Wait(kWaitLimitMs);
  }

  bool Exists(const std::string &name) const { return fs::exists(folder_ / fs::u8path(name)); }

  std::string ReadText(const std::string &name) const {
    std::ifstream file(folder_ / fs::u8path(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }

  void WriteText(const std::string &name, const std::string &text) const {
    std::ofstream file(folder_ / fs::u8path(name), std::ios::binary | std::ios::trunc);
    file << text;
  }

  Lines ReadLines(const std::string &name) const {
    Lines lines;
    std::ifstream file(folder_ / name);
    for (std::string line; std::getline(file, line);) {
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
      }
      lines.push_back(line);
    }
    return lines;
  }

  // The calls the recording plugin saw, in order.
  Lines Calls() const { return ReadLines("calls.txt"); }

  // Lines the host itself wrote to standard error (not the host log).
  Lines HostLines() const {
    Lines lines;
    for (const std::string &line : ReadLines("output.txt")) {
      if (line.rfind("kudovane-host: ", 0) == 0) {
        lines.push_back(line);
      }
    }
    return lines;
  }

  Json ReadScene() const { return Json::parse(ReadText("scene.json")); }

  // Files of the run folder whose names start with name and a dot: what a save left behind.
  Lines FilesBeside(const std::string &name) const {
    Lines found;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder_)) {
      const std::string file = entry.path().filename().u8string();
      if (file.rfind(name + ".", 0) == 0) {
        found.push_back(file);
      }
    }
    return found;
  }

  Image ReadImage(const std::string &name) const {
    Image image;
    std::string data = ReadText(name);
    int channels = 0;
    unsigned char *pixels =
        stbi_load_from_memory(reinterpret_cast<const unsigned char *>(data.data()),
                              static_cast<int>(data.size()), &image.width, &image.height, &channels, 4);
    if (pixels == nullptr) {
      return Image();
    }
    image.rgba.assign(pixels, pixels + static_cast<size_t>(image.width) * image.height * 4);
    stbi_image_free(pixels);
    return image;
  }

  fs::path folder_;
};

struct EmptyCanvasCase {
  Lines arguments;
  std::string folder;
  int images;
  int width;
  int height;
};

TEST_F(HostRunTest, WithoutPluginsWritesFramesOfAnEmptyCanvas) {
  const EmptyCanvasCase cases[] = {
      {{"--frames", "10", "--out", "frames"}, "frames", 10, 640, 360},
      {{"--frames", "10", "--every", "3", "--out", "out/deep", "--canvas", "64x48", "--quiet"},
       "out/deep",
       4,
       64,
       48},
  };
  for (const EmptyCanvasCase &c : cases) {
    SCOPED_TRACE(c.folder);
    ASSERT_EQ(Run(c.arguments), 0) << ReadText("output.txt");
    for (int i = 0; i <= c.images; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/frame-%05d.png", i);
      if (i == c.images) {
        EXPECT_FALSE(Exists(c.folder + name));
        break;
      }
      Image image = ReadImage(c.folder + name);
      ASSERT_EQ(image.width, c.width) << name;
      ASSERT_EQ(image.height, c.height) << name;
      int wrong = 0;
      for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
          wrong += image.Pixel(x, y) != kBlack;
        }
      }
      EXPECT_EQ(wrong, 0) << name;
    }
    // No module in plugins/ (its sub-folder is not searched) is said, with the folder.
    Lines host = HostLines();
    ASSERT_EQ(host.size(), 2u) << ReadText("output.txt");
    EXPECT_EQ(host[0],
              "kudovane-host: warning: no plugin module loaded from " + (folder_ / "plugins").u8string());
    EXPECT_EQ(host[1].rfind("kudovane-host: 10 frames, 0 sources", 0), 0u) << host[1];
  }
}

TEST_F(HostRunTest, DefaultSceneCallsEverySourceOperationInOrderAndSavesItsData) {
  AddTestPlugin();
  ASSERT_EQ(Run({"--scene", "scene.json", "--frames", "2", "--fps", "20", "--out", "frames"}), 0)
      << ReadText("output.txt");

  EXPECT_EQ(Calls(), (Lines{"LoadPlugin", "configure creating=1", "create scene=1", "BeginScene scene=1",
                            "Tick 0.0500", "Render 0 0 16 8", "Tick 0.0500", "Render 0 0 16 8", "EndScene",
                            "destroy", "UnloadPlugin"}));

  Json scene = ReadScene();
  EXPECT_EQ(scene["sceneGuid"], "{RECORDING-SCENE}");
  const Json &source = scene[kSourceName];
  Lines order;
  for (auto member = source.begin(); member != source.end(); ++member) {
    order.push_back(member.key());
  }
  EXPECT_EQ(order, (Lines{"class", "x", "y", "cx", "cy", "data"}));
  EXPECT_EQ(source["class"], kClassName);
  EXPECT_EQ(source["x"], 0);
  EXPECT_EQ(source["cx"], 16);
  EXPECT_EQ(source["cy"], 8);
  EXPECT_EQ(source["data"]["note"], "configured 配置");
  EXPECT_EQ(source["data"]["runs"], 1);
  EXPECT_EQ(FilesBeside("scene.json"), Lines{});

  // The source's 16x8 rectangle at the top left, black elsewhere.
  Image frame = ReadImage("frames/frame-00001.png");
  ASSERT_EQ(frame.width, 640);
  EXPECT_EQ(frame.Pixel(0, 0), kRed);
  EXPECT_EQ(frame.Pixel(15, 7), kRed);
  EXPECT_EQ(frame.Pixel(16, 0), kBlack);
  EXPECT_EQ(frame.Pixel(0, 8), kBlack);
}

TEST_F(HostRunTest, SecondRunKeepsTheSceneDataAndDoesNotConfigureAgain) {
  AddTestPlugin();
  ASSERT_EQ(Run({"--scene", "scene.json"}), 0) << ReadText("output.txt");
  // As a user would: resize the item, add an element of an unknown class and a plain one.
  Json edited = ReadScene();
  edited[kSourceName]["cx"] = 32;
  edited["Other"] =
      Json::parse(R"({"class": "NoSuchClass", "keep": "me", "n": -7, "f": 1.5, "data": {"p": "x"}})");
  edited["notes"] = Json::parse(R"({"text": "an element that is no source"})");
  WriteText("scene.json", edited.dump(2) + "\n");
  fs::remove(folder_ / "calls.txt");

  ASSERT_EQ(Run({"--scene", "scene.json", "--out", "frames"}), 0) << ReadText("output.txt");

  EXPECT_EQ(Calls(), (Lines{"LoadPlugin", "create scene=1", "BeginScene scene=1", "Tick 0.0333",
                            "Render 0 0 32 8", "EndScene", "destroy", "UnloadPlugin"}));
  Json expected = edited;
  expected[kSourceName]["data"]["runs"] = 2;
  EXPECT_EQ(ReadText("scene.json"), expected.dump(2) + "\n");
  EXPECT_EQ(ReadImage("frames/frame-00000.png").Pixel(31, 7), kRed);
}

TEST_F(HostRunTest, SourceThatCannotBeCreatedIsLoggedAndSkipped) {
  AddTestPlugin();
  SetEnvironment("KUDOVANE_HOSTAPP_NO_SOURCE", "1");
  ASSERT_EQ(Run({"--scene", "scene.json", "--frames", "2", "--log", "host.log", "--quiet"}), 0)
      << ReadText("output.txt");

  EXPECT_EQ(Calls(), (Lines{"LoadPlugin", "configure creating=1", "create scene=1", "UnloadPlugin"}));
  EXPECT_NE(ReadText("host.log").find("gave no source"), std::string::npos) << ReadText("host.log");
  EXPECT_EQ(ReadText("output.txt").find("gave no source"), std::string::npos) << "--quiet still logged";
  // The element stays, as configured, without a size: there was no source to give one.
  Json source = ReadScene()[kSourceName];
  EXPECT_EQ(source["data"]["note"], "configured 配置");
  EXPECT_FALSE(source.contains("cx"));
  EXPECT_EQ(HostLines().at(0).rfind("kudovane-host: 2 frames, 0 sources", 0), 0u);
}

TEST_F(HostRunTest, HelpPrintsUsageAndRunsNothing) {
  AddTestPlugin();
  ASSERT_EQ(Run({"--help", "--scene", "scene.json"}), 0);
  EXPECT_NE(ReadText("output.txt").find("--scene FILE"), std::string::npos);
  EXPECT_FALSE(Exists("calls.txt"));
  EXPECT_FALSE(Exists("scene.json"));
}

TEST_F(HostRunTest, VersionAndHelpPrintAndRunNothing) {
  struct Case {
    const char *option;
    const char *shown;  // a part of the output
  };
  const Case cases[] = {
      {"--version", "kudovane-host " KUDOVANE_VERSION "\n"},
      {"--help", "--version"},
      {"--help", "KUDOVANE_SESSION"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.shown);
    LayOut();
    AddTestPlugin();
    ASSERT_EQ(Run({"--scene", "scene.json", c.option}), 0);
    std::string output = ReadText("output.txt");
    // Windows writes text with CRLF line ends.
    output.erase(std::remove(output.begin(), output.end(), '\r'), output.end());
    EXPECT_NE(output.find(c.shown), std::string::npos) << output;
    EXPECT_FALSE(Exists("calls.txt"));
    EXPECT_FALSE(Exists("scene.json"));
  }
}

struct RefusedAtStartCase {
  const char *name;
  Lines arguments;
  const char *scene;  // scene.json's text; nullptr for no file
  std::string line;   // the host's one line
};

// What cannot work is refused before any plugin loads or frame runs, in one line that
// says why: the option named, where the JSON breaks, or the system's reason a scene
// could not be saved in its folder.
TEST_F(HostRunTest, RefusedAtStartWithTheReason) {
#if defined(_WIN32)
  // Windows finds no path through a file as it finds none through a missing folder.
  const int throughFile = ENOENT;
#else
  const int throughFile = ENOTDIR;
#endif
  const RefusedAtStartCase cases[] = {
      {"unknown option",
       {"--scene", "scene.json", "--bogus"},
       kForeignScene,
       "kudovane-host: unknown option '--bogus' (see --help)"},
      {"JSON syntax",
       {"--scene", "scene.json"},
       "{\n  \"Other\": {\n    \"class\" \"NoSuchClass\"\n  }\n}\n",
       "kudovane-host: malformed scene file scene.json: JSON syntax error at line 3, column 13: "
       "'\"NoSuchClass\"' "
       "cannot stand there"},
      {"scene in a missing folder",
       {"--scene", "missing/dir/s.json", "--out", "frames"},
       nullptr,
       std::string(
           "kudovane-host: cannot save scene file missing/dir/s.json: its folder takes no new file: ") +
           std::strerror(ENOENT)},
      {"scene under a file",
       {"--scene", "scene.json/s.json", "--out", "frames"},
       kForeignScene,
       std::string(
           "kudovane-host: cannot save scene file scene.json/s.json: its folder takes no new file: ") +
           std::strerror(throughFile)},
  };
  for (const RefusedAtStartCase &c : cases) {
    SCOPED_TRACE(c.name);
    LayOut();
    AddTestPlugin();
    if (c.scene != nullptr) {
      WriteText("scene.json", c.scene);
    }

    EXPECT_NE(Run(c.arguments), 0);

    EXPECT_EQ(HostLines(), Lines{c.line}) << ReadText("output.txt");
    EXPECT_FALSE(Exists("calls.txt")) << "a plugin ran";
    EXPECT_FALSE(Exists("frames/frame-00000.png")) << "a frame ran";
    EXPECT_FALSE(Exists("missing"));
    if (c.scene != nullptr) {
      EXPECT_EQ(ReadText("scene.json"), c.scene);
    }
  }
}

enum class Modules { kNone, kTestPlugin, kFailingLoad, kWithoutLoadPlugin, kCorrupt };

struct FailureCase {
  const char *name;
  Lines arguments;
  const char *scene;  // scene.json's text; nullptr for no file
  Modules modules;
  Lines calls;
};

TEST_F(HostRunTest, FailuresExitNonZeroWithOneLineAndLeaveTheSceneFileAlone) {
  const char *sceneArgs[] = {"--scene", "scene.json"};
  auto WithScene = [&](Lines more) {
    more.insert(more.begin(), sceneArgs, sceneArgs + 2);
    return more;
  };
  const FailureCase cases[] = {
      {"unknown option", WithScene({"--bogus"}), kForeignScene, Modules::kTestPlugin, {}},
      {"option without value", WithScene({"--frames"}), kForeignScene, Modules::kNone, {}},
      {"negative frames", WithScene({"--frames", "-1"}), kForeignScene, Modules::kNone, {}},
      {"frames not a number", WithScene({"--frames", "3x"}), kForeignScene, Modules::kNone, {}},
      {"zero fps", WithScene({"--fps", "0"}), kForeignScene, Modules::kNone, {}},
      {"bad canvas", WithScene({"--canvas", "64y48"}), kForeignScene, Modules::kNone, {}},
      {"zero every", WithScene({"--out", "f", "--every", "0"}), kForeignScene, Modules::kNone, {}},
      {"negative texture budget", WithScene({"--texture-budget", "-1"}), kForeignScene, Modules::kNone, {}},
      {"truncated JSON", WithScene({}), "{\"Other\": {\"class\": ", Modules::kTestPlugin, {}},
      {"empty file", WithScene({}), "", Modules::kTestPlugin, {}},
      {"top level not an object", WithScene({}), "[1, 2]", Modules::kTestPlugin, {}},
      {"value of no kind", WithScene({}), "{\"s\": {\"class\": \"x\", \"on\": true}}", Modules::kNone, {}},
      {"LoadPlugin fails", WithScene({}), kForeignScene, Modules::kFailingLoad, {"LoadPlugin"}},
      {"module without LoadPlugin",
       WithScene({}),
       kForeignScene,
       Modules::kWithoutLoadPlugin,
       {"LoadPlugin", "UnloadPlugin"}},
      {"corrupt module", WithScene({}), kForeignScene, Modules::kCorrupt, {"LoadPlugin", "UnloadPlugin"}},
      {"corrupt module, no scene file yet",
       WithScene({}),
       nullptr,
       Modules::kCorrupt,
       {"LoadPlugin", "UnloadPlugin"}},
  };
  for (const FailureCase &c : cases) {
    SCOPED_TRACE(c.name);
    LayOut();
    if (c.modules != Modules::kNone) {
      AddTestPlugin();
    }
    // Named to load after the test plugin, so that the host must stop the started one.
    std::string late = std::string("plugins/zz-late") + kModuleSuffix;
    if (c.modules == Modules::kWithoutLoadPlugin) {
      fs::copy_file(BuildPath(KUDOVANE_NO_ENTRY_MODULE), folder_ / late);
    }
    if (c.modules == Modules::kCorrupt) {
      WriteText(late, std::string(4096, '\x7f'));
    }
    if (c.modules == Modules::kFailingLoad) {
      SetEnvironment("KUDOVANE_HOSTAPP_FAIL_LOAD", "1");
    } else {
      RemoveEnvironment("KUDOVANE_HOSTAPP_FAIL_LOAD");
    }
    if (c.scene != nullptr) {
      WriteText("scene.json", c.scene);
    }

    EXPECT_NE(Run(c.arguments), 0);

    Lines host = HostLines();
    EXPECT_EQ(host.size(), 1u) << ReadText("output.txt");
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(Exists("scene.json"), c.scene != nullptr);
    if (c.scene != nullptr) {
      EXPECT_EQ(ReadText("scene.json"), c.scene);
    }
    EXPECT_EQ(FilesBeside("scene.json"), Lines{});
  }
}

struct RefusedSceneCase {
  const char *name;
  std::string scene;
  const char *reason;  // part of the host's line
};

// Scene data that the settings tree cannot keep as written is refused, its member named,
// before anything runs; the file stays as it was.
TEST_F(HostRunTest, SceneDataTheSettingsTreeCannotKeepIsRefusedAndLeftAlone) {
  const RefusedSceneCase cases[] = {
      {"float beyond 32 bits", R"({"Other": {"class": "NoSuchClass", "x": 1e300}})",
       "member '/Other/x' is a number a 32-bit float cannot hold"},
      {"negative float beyond 32 bits", R"({"y": -3.4028236e38})", "member '/y' is a number a 32-bit float"},
      {"float a 32-bit float keeps as zero", R"({"Other": {"class": "NoSuchClass", "x": 1e-300}})",
       "member '/Other/x' is a number a 32-bit float cannot hold"},
      {"source given twice",
       R"({"Item": {"class": "NoSuchClass"}, "Item": {"class": "NoSuchClass", "x": 2}})",
       "member '/Item' is given twice in one object"},
      {"NUL in a text", R"({"Other": {"data": {"path": "a\u0000.png"}}})",
       "member '/Other/data/path' holds a NUL character"},
      {"NUL in a name", R"({"Other": {"pa\u0000th": "a.png"}})",
       "a member name in '/Other/' holds a NUL character"},
      {"objects 65 deep", NestedObjects(65), "nests objects deeper than 64 levels"},
      {"objects 100000 deep", NestedObjects(100000), "nests objects deeper than 64 levels"},
  };
  for (const RefusedSceneCase &c : cases) {
    SCOPED_TRACE(c.name);
    LayOut();
    WriteText("scene.json", c.scene);

    EXPECT_EQ(Run({"--scene", "scene.json"}), 1);

    Lines host = HostLines();
    ASSERT_EQ(host.size(), 1u) << ReadText("output.txt");
    EXPECT_NE(host[0].find(c.reason), std::string::npos) << host[0];
    EXPECT_EQ(ReadText("scene.json"), c.scene);
  }
}

// What the settings tree can keep comes back as written: objects as deep as allowed and
// the floats of largest magnitude.
TEST_F(HostRunTest, SceneDataAtItsLimitsIsSavedBackAsWritten) {
  Json scene = Json::parse(
      R"({"largest": 3.4028235e38, "lowest": -3.4028235e38, "tiny": 1e-45, "zero": 0.0, "minus": -0.0})");
  scene["a"] = Json::parse(NestedObjects(63));
  const std::string text = scene.dump(2) + "\n";
  WriteText("scene.json", text);

  ASSERT_EQ(Run({"--scene", "scene.json"}), 0) << ReadText("output.txt");

  EXPECT_EQ(ReadText("scene.json"), text);
}

// A scene of 100,000 members is loaded and saved whole: both take time linear in its size.
TEST_F(HostRunTest, LargeSceneIsLoadedAndSavedWhole) {
  const int kEach = 50000;
  std::string text = "{\n  \"values\": {\n";
  for (int i = 0; i < kEach; ++i) {
    text += "    \"v" + std::to_string(i) + "\": " + std::to_string(i) + (i + 1 < kEach ? ",\n" : "\n");
  }
  text += "  },\n  \"elements\": {\n";
  for (int i = 0; i < kEach; ++i) {
    text += "    \"e" + std::to_string(i) + "\": {}" + (i + 1 < kEach ? ",\n" : "\n");
  }
  text += "  }\n}\n";
  WriteText("scene.json", text);

  ASSERT_EQ(Run({"--scene", "scene.json"}), 0) << ReadText("output.txt");

  EXPECT_TRUE(ReadText("scene.json") == text) << "the saved scene differs from the one loaded";
}

struct UnsavableCase {
  const char *level;  // what the plugin stores, as strtof reads it
  const char *scene;  // scene.json's text before the run; nullptr for no file
  const char *shown;  // how the host's line shows the value
};

// A float the plugin stores that JSON cannot hold is refused at save, naming its member, as
// the loader would refuse it on the next run: the file stays as it was, or is not made.
TEST_F(HostRunTest, FloatJsonCannotHoldIsNotSavedAndTheSceneFileStaysAsItWas) {
  const std::string saved = "{\n  \"" + std::string(kSourceName) + "\": {\n    \"class\": \"" + kClassName +
                            "\",\n    \"data\": {\n      \"level\": 0.5\n    }\n  }\n}\n";
  const UnsavableCase cases[] = {
      {"inf", saved.c_str(), "inf"},  {"-inf", saved.c_str(), "-inf"}, {"nan", saved.c_str(), "nan"},
      {"-nan", saved.c_str(), "nan"}, {"inf", nullptr, "inf"},
  };
  for (const UnsavableCase &c : cases) {
    SCOPED_TRACE(std::string(c.level) + (c.scene ? ", scene file" : ", no scene file yet"));
    LayOut();
    AddTestPlugin();
    SetEnvironment("KUDOVANE_HOSTAPP_LEVEL", c.level);
    if (c.scene != nullptr) {
      WriteText("scene.json", c.scene);
    }

    EXPECT_EQ(Run({"--scene", "scene.json"}), 1);

    Lines host = HostLines();
    ASSERT_EQ(host.size(), 1u) << ReadText("output.txt");
    EXPECT_EQ(host[0], "kudovane-host: scene file scene.json not saved: member '/" +
                           std::string(kSourceName) + "/data/level' holds " + c.shown +
                           ", a float JSON cannot hold");
    EXPECT_EQ(Calls().back(), "UnloadPlugin");
    EXPECT_EQ(Exists("scene.json"), c.scene != nullptr);
    if (c.scene != nullptr) {
      EXPECT_EQ(ReadText("scene.json"), c.scene);
    }
    EXPECT_EQ(FilesBeside("scene.json"), Lines{});
  }

  // The largest float is saved, and the next run reads it back.
  LayOut();
  AddTestPlugin();
  SetEnvironment("KUDOVANE_HOSTAPP_LEVEL", "3.4028235e38");
  ASSERT_EQ(Run({"--scene", "scene.json"}), 0) << ReadText("output.txt");
  RemoveEnvironment("KUDOVANE_HOSTAPP_LEVEL");
  ASSERT_EQ(Run({"--scene", "scene.json"}), 0) << ReadText("output.txt");
  EXPECT_EQ(ReadScene()[kSourceName]["data"]["level"], 3.4028235e38);
}

// A scene path naming what is no regular file is refused before any plugin runs, and what
// it names stays as it is: a folder, and a FIFO natively or a named pipe on Windows, which
// Windows' file calls report as missing.
TEST_F(HostRunTest, ScenePathThatIsNoRegularFileIsRefusedAtLoad) {
  const char *const kinds[] = {"folder", "pipe"};
  for (const char *kind : kinds) {
    SCOPED_TRACE(kind);
    LayOut();
    AddTestPlugin();
    std::unique_ptr<WaitingPipe> pipe;
    std::string path = "scene.json";
    if (std::string(kind) == "folder") {
      fs::create_directory(folder_ / path);
    } else {
      pipe = std::make_unique<WaitingPipe>(folder_, path);
      ASSERT_TRUE(pipe->Made());
      path = pipe->Path();
    }

    EXPECT_EQ(Run({"--scene", path}), 1);

    Lines host = HostLines();
    ASSERT_EQ(host.size(), 1u) << ReadText("output.txt");
    EXPECT_EQ(host[0], "kudovane-host: cannot read scene file " + path + ": not a readable file");
    EXPECT_FALSE(Exists("calls.txt")) << "a plugin ran";
#if !defined(_WIN32)
    EXPECT_EQ(fs::symlink_status(folder_ / path).type(),
              pipe ? fs::file_type::fifo : fs::file_type::directory);
#endif
  }
}

// The frame mark and log files are refused at start when what their path names is no
// regular file (a folder, or a FIFO with no reader, whose opening would wait for one), with
// the status of a bad option; nothing runs and what the path names stays as it is.
TEST_F(HostRunTest, OutputFileThatIsNoRegularFileIsRefusedAtStart) {
  for (const char *option : {"--marks", "--log"}) {
    for (const char *kind : {"folder", "pipe"}) {
      SCOPED_TRACE(std::string(option) + " " + kind);
      LayOut();
      AddTestPlugin();
      std::unique_ptr<WaitingPipe> pipe;
      std::string path = "out.txt";
      if (std::string(kind) == "folder") {
        fs::create_directory(folder_ / path);
      } else {
        pipe = std::make_unique<WaitingPipe>(folder_, path);
        ASSERT_TRUE(pipe->Made());
        path = pipe->Path();
      }

      EXPECT_EQ(Run({option, path, "--frames", "2"}), 2);

      EXPECT_EQ(HostLines(), Lines{"kudovane-host: the " + std::string(option) + " file " + path +
                                   " is not a regular file"})
          << ReadText("output.txt");
      EXPECT_FALSE(Exists("calls.txt")) << "a plugin ran";
#if !defined(_WIN32)
      EXPECT_EQ(fs::symlink_status(folder_ / path).type(),
                pipe ? fs::file_type::fifo : fs::file_type::directory);
#endif
    }
  }
  // A regular file, or none yet, is written.
  LayOut();
  WriteText("marks.txt", "old\n");
  ASSERT_EQ(Run({"--marks", "marks.txt", "--log", "log.txt", "--frames", "2"}), 0) << ReadText("output.txt");
  EXPECT_EQ(ReadLines("marks.txt").size(), 2u);
  EXPECT_TRUE(Exists("log.txt"));
}

#if !defined(_WIN32)
// A session name that is not one plain name is refused before any plugin runs, with the
// status of a bad option.
TEST_F(HostRunTest, RefusedSessionNameEndsTheHostAtStart) {
  AddTestPlugin();
  const std::string saved = std::getenv("KUDOVANE_SESSION") ? std::getenv("KUDOVANE_SESSION") : "";
  SetEnvironment("KUDOVANE_SESSION", "..");
  const int status = Run({"--frames", "1"});
  SetEnvironment("KUDOVANE_SESSION", saved);

  EXPECT_EQ(status, 2);
  Lines host = HostLines();
  ASSERT_EQ(host.size(), 1u) << ReadText("output.txt");
  EXPECT_EQ(host[0].rfind("kudovane-host: KUDOVANE_SESSION \"..\" is no session name: ", 0), 0u) << host[0];
  EXPECT_FALSE(Exists("calls.txt")) << "a plugin ran";
}
#endif

// The scene file's permissions: a file the user may not write is refused at save and left
// as it is (its mode bits are what count, so that the test means the same run as root);
// a writable one is replaced and keeps its mode, and its owner when root saves it.
TEST_F(HostRunTest, SaveRefusesAReadOnlySceneFileAndKeepsAWritableOnesPermissions) {
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  AddTestPlugin();
  WriteText("scene.json", kRecordingScene);
  fs::permissions(folder_ / "scene.json", readOnly);

  EXPECT_EQ(Run({"--scene", "scene.json"}), 1);

  EXPECT_EQ(HostLines(), Lines{"kudovane-host: scene file scene.json not saved: the file is read-only"});
  EXPECT_EQ(ReadText("scene.json"), kRecordingScene);
  EXPECT_EQ(FilesBeside("scene.json"), Lines{});
#if defined(_WIN32)
  EXPECT_NE(GetFileAttributesW((folder_ / "scene.json").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  fs::permissions(folder_ / "scene.json", fs::perms::owner_all);
#else
  EXPECT_EQ(fs::status(folder_ / "scene.json").permissions(), readOnly);
  const fs::perms ownerWrites = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;

  fs::permissions(folder_ / "scene.json", ownerWrites);
  ASSERT_EQ(Run({"--scene", "scene.json"}), 0) << ReadText("output.txt");
  EXPECT_EQ(ReadScene()[kSourceName]["data"]["runs"], 1);
  EXPECT_EQ(fs::status(folder_ / "scene.json").permissions(), ownerWrites);

  // Run as root, the host keeps a user's file the user's.
  if (geteuid() == 0) {
    const std::string scene = (folder_ / "scene.json").string();
    ASSERT_EQ(chown(scene.c_str(), 65534, 65534), 0);
    ASSERT_EQ(Run({"--scene", "scene.json"}), 0) << ReadText("output.txt");
    struct stat status;
    ASSERT_EQ(stat(scene.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 65534u);
    EXPECT_EQ(ReadScene()[kSourceName]["data"]["runs"], 2);
  }
#endif
}

#if !defined(_WIN32)
// A scene file that is a symbolic link, relative or absolute, to a file or to none yet, is
// saved through to the file the link names; the link stays a link.
TEST_F(HostRunTest, SceneFileThatIsALinkIsSavedThroughToItsTarget) {
  struct LinkCase {
    const char *name;
    bool absolute;
    bool targetExists;
  };
  const LinkCase cases[] = {
      {"relative link to a file", false, true},
      {"absolute link to a file", true, true},
      {"link to no file yet", false, false},
  };
  for (const LinkCase &c : cases) {
    SCOPED_TRACE(c.name);
    LayOut();
    AddTestPlugin();
    fs::create_directories(folder_ / "real");
    if (c.targetExists) {
      WriteText("real/scene.json", kRecordingScene);
    }
    fs::create_symlink(c.absolute ? folder_ / "real" / "scene.json" : fs::path("real/scene.json"),
                       folder_ / "scene.json");

    ASSERT_EQ(Run({"--scene", "scene.json"}), 0) << ReadText("output.txt");

    EXPECT_TRUE(fs::is_symlink(folder_ / "scene.json"));
    Json saved = Json::parse(ReadText("real/scene.json"));
    EXPECT_EQ(saved[kSourceName]["data"]["runs"], 1);
    EXPECT_EQ(saved[kSourceName]["data"].contains("note"), !c.targetExists) << "configured as new";
    EXPECT_EQ(FilesBeside("scene.json"), Lines{});
  }
}
#endif

// A save writes through a temporary file of its own: a user's "<scene>.tmp" stays, and of
// two hosts that save one scene at once, each succeeds and the file is what one of them
// alone saves. Both hosts have read the scene before either saves: each holds its first
// Tick until the test has seen both sources made.
TEST_F(HostRunTest, SaveKeepsOthersFilesAndTwoHostsSavingOneSceneEachSaveWhole) {
  AddTestPlugin();
  SetEnvironment("KUDOVANE_HOSTAPP_RECORD", "");
  WriteText("scene.json.tmp", "a user's own file");
  // Large enough that two saves take a while and overlap.
  std::string text = "{\n  \"values\": {\n";
  for (int i = 0; i < 20000; ++i) {
    text += "    \"v" + std::to_string(i) + "\": " + std::to_string(i) + ",\n";
  }
  text += "    \"last\": 0\n  }," + std::string(kRecordingScene).substr(1);
  const char *const levels[] = {"0.25", "0.5"};
  std::string alone[2];
  for (int i = 0; i < 2; ++i) {
    WriteText("scene.json", text);
    SetEnvironment("KUDOVANE_HOSTAPP_LEVEL", levels[i]);
    ASSERT_EQ(Run({"--scene", "scene.json"}), 0) << ReadText("output.txt");
    alone[i] = ReadText("scene.json");
  }
  ASSERT_NE(alone[0], alone[1]);

  SetEnvironment("KUDOVANE_HOSTAPP_HOLD", "go");
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    WriteText("scene.json", text);
    fs::remove(folder_ / "go");
    ChildProcess hosts[2];
    for (int i = 0; i < 2; ++i) {
      const std::string record = "calls" + std::to_string(i) + ".txt";
      fs::remove(folder_ / record);
      SetEnvironment("KUDOVANE_HOSTAPP_RECORD", record);
      SetEnvironment("KUDOVANE_HOSTAPP_LEVEL", levels[i]);
      ASSERT_TRUE(Start(hosts[i], {"--scene", "scene.json"}, "output" + std::to_string(i) + ".txt"));
    }
    const auto made = [this](int i) {
      return ReadText("calls" + std::to_string(i) + ".txt").find("create") != std::string::npos;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitLimitMs);
    while (!(made(0) && made(1)) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(made(0) && made(1)) << "a host made no source";
    WriteText("go", "");
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(hosts[i].Wait(kWaitLimitMs), 0) << ReadText("output" + std::to_string(i) + ".txt");
    }
    const std::string saved = ReadText("scene.json");
    EXPECT_TRUE(saved == alone[0] || saved == alone[1]) << "the saved scene is no one host's whole save";
  }
  EXPECT_EQ(ReadText("scene.json.tmp"), "a user's own file");
  EXPECT_EQ(FilesBeside("scene.json"), Lines{"scene.json.tmp"});
  RemoveEnvironment("KUDOVANE_HOSTAPP_HOLD");
}

// A minute of frames of a source that draws and logs every frame: what the host keeps is
// the same once warmed up (more frames than the log keeps lines) as at the end.
TEST_F(HostRunTest, IdleHostKeepsNoMoreAfterAMinuteThanAfterWarmingUp) {
  AddTestPlugin();
  SetEnvironment("KUDOVANE_HOSTAPP_RECORD", "");
  SetEnvironment("KUDOVANE_HOSTAPP_LOG_TICKS", "1");
  ASSERT_EQ(Run({"--frames", "3600", "--fps", "60", "--canvas", "32x16", "--stats", "1200", "--quiet"}), 0)
      << ReadText("output.txt");

  Lines counters;
  for (const std::string &line : HostLines()) {
    if (line.rfind("kudovane-host: frame ", 0) == 0) {
      counters.push_back(line.substr(line.find(": ", 15) + 2));
    }
  }
  ASSERT_EQ(counters.size(), 3u) << ReadText("output.txt");
  EXPECT_EQ(counters[0].rfind("1000 log lines, 1 draw records, 1 textures, 0 shaders", 0), 0u) << counters[0];
  EXPECT_EQ(counters[1], counters[0]);
  EXPECT_EQ(counters[2], counters[0]);
}

// The milliseconds of a line "...: the longest Tick took 12.345 ms (source, frame 3)"; below
// zero when the line says no such thing.
double LongestTickMs(const std::string &line) {
  const std::string lead = "the longest Tick took ";
  const size_t at = line.find(lead);
  return at == std::string::npos ? -1.0 : std::strtod(line.c_str() + at + lead.size(), nullptr);
}

// --stats also prints the longest Tick of each span of frames, and at the end the longest
// of the run: a source whose third Tick is held for 300 ms shows it in its span and in the
// run, and the run's longest is the longest of the spans.
TEST_F(HostRunTest, StatsShowTheLongestTickOfEachSpanAndOfTheRun) {
  const int kSlowMs = 300;
  AddTestPlugin();
  SetEnvironment("KUDOVANE_HOSTAPP_RECORD", "");
  SetEnvironment("KUDOVANE_HOSTAPP_SLOW_TICK", "3:" + std::to_string(kSlowMs));
  ASSERT_EQ(Run({"--frames", "6", "--stats", "2", "--quiet"}), 0) << ReadText("output.txt");

  Lines spans, runs;
  for (const std::string &line : HostLines()) {
    if (line.rfind("kudovane-host: frames ", 0) == 0) {
      spans.push_back(line);
    } else if (line.rfind("kudovane-host: run of ", 0) == 0) {
      runs.push_back(line);
    }
  }
  ASSERT_EQ(spans.size(), 3u) << ReadText("output.txt");
  ASSERT_EQ(runs.size(), 1u) << ReadText("output.txt");
  const char *const firsts[] = {
      "kudovane-host: frames 1 to 2: ", "kudovane-host: frames 3 to 4: ", "kudovane-host: frames 5 to 6: "};
  double longest = 0;
  std::string longestText;
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(spans[i]);
    EXPECT_EQ(spans[i].rfind(firsts[i], 0), 0u);
    EXPECT_NE(spans[i].find("(" + std::string(kSourceName) + ", frame "), std::string::npos);
    const double ms = LongestTickMs(spans[i]);
    EXPECT_GE(ms, 0);
    if (ms > longest) {
      longest = ms;
      longestText = spans[i].substr(std::strlen(firsts[i]));
    }
  }
  EXPECT_GE(LongestTickMs(spans[1]), kSlowMs);
  EXPECT_EQ(runs[0], "kudovane-host: run of 6 frames: " + longestText);
  EXPECT_GE(LongestTickMs(runs[0]), kSlowMs);
}

struct PipeCase {
  const char *name;     // the pipe's name: its extension picks the loader's path
  const char *warning;  // the loader's warning, before the quoted path
};

// The host refuses to read what is not a regular file, at once: its still-image and its
// file path both, and the source shows the error texture.
TEST_F(HostRunTest, ImagePathNamingAPipeShowsTheErrorTextureWithoutWaiting) {
  const PipeCase cases[] = {
      {"picture.png", "ZorbanuBitmapImage::Init: could not create texture '"},
      {"picture.gif", "ZorbanuBitmapImage::Init: could not open gif file '"},
  };
  for (const PipeCase &c : cases) {
    SCOPED_TRACE(c.name);
    LayOut();
    AddImagePlugin();
    WaitingPipe pipe(folder_, c.name);
    ASSERT_TRUE(pipe.Made());
    Json scene =
        Json::parse(R"({"sceneGuid": "{SCENE}", "Picture": {"class": "QuendrixZorbanu直播Kudovane源插件",
                                 "x": 0, "y": 0, "data": {"guid": "{SOURCE}"}}})");
    scene["Picture"]["data"]["path"] = pipe.Path();
    WriteText("scene.json", scene.dump(2));

    ASSERT_EQ(Run({"--scene", "scene.json", "--out", "frames", "--log", "host.log", "--quiet"}), 0)
        << ReadText("output.txt");

    EXPECT_NE(ReadText("host.log").find(c.warning + pipe.Path() + "'"), std::string::npos)
        << ReadText("host.log");
    Image frame = ReadImage("frames/frame-00000.png");
    ASSERT_EQ(frame.width, 640);
    EXPECT_EQ(frame.Pixel(0, 0), kRed);
    EXPECT_EQ(frame.Pixel(31, 31), kRed);
    EXPECT_EQ(frame.Pixel(32, 0), kBlack);
    EXPECT_EQ(ReadScene()["Picture"]["cx"], 32);
  }
}

TEST_F(HostRunTest, StopRequestFinishesTheFrameAndShutsDownCleanly) {
#if defined(_WIN32)
  GTEST_SKIP() << "Wine delivers no console control event to a host started without a console";
#endif
  AddTestPlugin();
  ChildProcess host;
  ASSERT_TRUE(Start(host, {"--scene", "scene.json", "--realtime", "--frames", "0", "--fps", "100"}));
  // Waits for the first frames, so that the request reaches a running scene.
  for (int i = 0; i < 1000 && ReadText("calls.txt").find("Render") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  host.RequestStop();
  ASSERT_EQ(host.Wait(kWaitLimitMs), 0) << ReadText("output.txt");

  Lines calls = Calls();
  ASSERT_GE(calls.size(), 7u);
  EXPECT_EQ(calls[calls.size() - 4].rfind("Render ", 0), 0u);
  EXPECT_EQ(Lines(calls.end() - 3, calls.end()), (Lines{"EndScene", "destroy", "UnloadPlugin"}));
  EXPECT_EQ(ReadScene()[kSourceName]["class"], kClassName);
}

}  // namespace
