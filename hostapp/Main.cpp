// kudovane-host: loads the plugin modules of its run folder and runs one scene.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "hostapp/FileSystem.h"
#include "hostapp/FrameMarks.h"
#include "hostapp/HostScene.h"
#include "hostapp/Options.h"
#include "hostapp/PluginModules.h"
#include "hostapp/SceneFile.h"
#include "hostapp/StopSignal.h"
#include "hostlib/HostLib.h"
#include "platform/Session.h"

namespace {

using hostapp::HostOptions;

const char kPluginFolder[] = "plugins";
// Longest sleep between two looks at the stop request while pacing frames.
const std::chrono::milliseconds kStopCheckInterval(50);

// The scene-level element and whether the host made it (no scene file yet).
struct SceneData {
  std::unique_ptr<XElement> root;
  bool madeByHost = false;
};

struct RunResult {
  long frames = 0;
  long imagesWritten = 0;
  bool ok = true;
  std::string error;
};

int Fail(const std::string &reason) {
  std::fprintf(stderr, "kudovane-host: %s\n", reason.c_str());
  return 1;
}

// Host log destinations and the frame folder.
bool PrepareOutputs(const HostOptions &options, std::string &error) {
  hostlib::LogToStderr(!options.quiet);
  if (!options.logPath.empty() && !hostlib::LogToFile(options.logPath.c_str())) {
    error = "cannot open log file " + options.logPath;
    return false;
  }
  if (!options.outDir.empty()) {
    std::error_code code;
    std::filesystem::create_directories(options.outDir, code);
    if (code || !std::filesystem::is_directory(options.outDir, code)) {
      error = "cannot create frame folder " + options.outDir;
      return false;
    }
  }
  return true;
}

// The scene file's data, or a new scene-level element when there is no file (yet).
bool LoadSceneData(const HostOptions &options, SceneData &data, std::string &error) {
  if (options.scenePath.empty() || hostapp::IsMissing(std::filesystem::path(options.scenePath))) {
    data.root = std::make_unique<XElement>(hostapp::kSceneElementName);
    data.madeByHost = true;
    return true;
  }
  data.root = hostapp::ReadSceneFile(options.scenePath, error);
  return data.root != nullptr;
}

// A scene that could not be saved after the run is refused before it: its folder must take a new file.
bool CheckSceneFolder(const HostOptions &options, std::string &error) {
  if (options.scenePath.empty()) {
    return true;
  }
  const std::string reason = hostapp::CannotCreateBeside(std::filesystem::path(options.scenePath));
  if (reason.empty()) {
    return true;
  }
  error = "cannot save scene file " + options.scenePath + ": its folder takes no new file: " + reason;
  return false;
}

// A host that found no module runs an empty scene: the folder it looked in is named.
void WarnWithoutPlugins(const hostapp::PluginModules &plugins) {
  if (plugins.Count() > 0) {
    return;
  }
  std::error_code code;
  std::filesystem::path folder = std::filesystem::absolute(kPluginFolder, code);
  std::fprintf(stderr, "kudovane-host: warning: no plugin module loaded from %s\n",
               folder.u8string().c_str());
}

// Sleeps until due, waking early when a stop is asked for.
void WaitUntil(std::chrono::steady_clock::time_point due) {
  while (!hostapp::StopRequested()) {
    auto now = std::chrono::steady_clock::now();
    if (now >= due) {
      return;
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(due - now, kStopCheckInterval));
  }
}

bool WriteFrameImage(const std::string &folder, long index, std::string &error) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%05ld.png", index);
  std::string path = (std::filesystem::path(folder) / name).string();
  if (!hostlib::CanvasWritePng(path.c_str())) {
    error = "cannot write frame image " + path;
    return false;
  }
  return true;
}

// "the longest Tick took 1.234 ms (Name, frame 12)", or that no source ticked.
std::string LongestTickText(const hostapp::LongestTick &longest) {
  if (longest.frame == 0) {
    return "no source ticked";
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.3f ms",
                std::chrono::duration<double, std::milli>(longest.time).count());
  return std::string("the longest Tick took ") + text + " (" + longest.source + ", frame " +
         std::to_string(longest.frame) + ")";
}

// The longest Tick of the frames since the last such line, first to last.
void PrintTickSpan(hostapp::TickTimes &ticks, long first, long last) {
  std::fprintf(stderr, "kudovane-host: frames %ld to %ld: %s\n", first, last,
               LongestTickText(ticks.TakeSpan()).c_str());
}

// What the host keeps after frame: flat once warmed up, however long the run.
void PrintCounters(long frame) {
  std::fprintf(stderr,
               "kudovane-host: frame %ld: %d log lines, %d draw records, %d textures, %d shaders, "
               "%zu allocator blocks of %zu bytes\n",
               frame, hostlib::LogCount(), hostlib::DrawCount(), hostlib::LiveTextures(),
               hostlib::LiveShaders(), MainAllocator->LiveBlocks(), MainAllocator->LiveBytes());
}

RunResult RunFrames(hostapp::HostScene &scene, const HostOptions &options, hostapp::FrameMarks &marks) {
  RunResult result;
  const bool untilStopped = options.realtime && options.frames == 0;
  const float seconds = static_cast<float>(1.0 / options.fps);
  const auto period = std::chrono::duration<double>(1.0 / options.fps);
  const auto start = std::chrono::steady_clock::now();
  hostlib::CanvasResize(options.canvasWidth, options.canvasHeight);
  while ((untilStopped || result.frames < options.frames) && !hostapp::StopRequested()) {
    if (options.realtime) {
      WaitUntil(start +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(period * result.frames));
    }
    scene.RunFrame(seconds);
    if (marks.IsOpen()) {
      marks.Write(result.frames, std::chrono::steady_clock::now() - start, scene.Items());
    }
    bool due = !options.outDir.empty() && result.frames % options.every == 0;
    ++result.frames;
    if (options.statsEvery > 0 && result.frames % options.statsEvery == 0) {
      PrintCounters(result.frames);
      PrintTickSpan(scene.Ticks(), result.frames - options.statsEvery + 1, result.frames);
    }
    if (due) {
      if (!WriteFrameImage(options.outDir, result.imagesWritten, result.error)) {
        result.ok = false;
        return result;
      }
      ++result.imagesWritten;
    }
  }
  return result;
}

void PrintSummary(const RunResult &result, int sources, size_t modules, const HostOptions &options) {
  std::string saved = options.scenePath.empty() ? "scene not saved" : "scene saved to " + options.scenePath;
  std::fprintf(stderr, "kudovane-host: %ld frames, %d sources, %zu plugins, %ld images written, %s\n",
               result.frames, sources, modules, result.imagesWritten, saved.c_str());
}

// Ends the scene, saves its data after a good run and stops the plugins; the exit status.
int ShutDown(hostapp::HostScene &scene, const SceneData &data, hostapp::PluginModules &plugins,
             const RunResult &result, const HostOptions &options) {
  int sources = scene.SourceCount();
  scene.Stop();
  if (!result.ok) {
    return Fail(result.error);
  }
  std::string error;
  if (!options.scenePath.empty() && !hostapp::WriteSceneFile(options.scenePath, *data.root, error)) {
    return Fail(error);
  }
  size_t modules = plugins.Count();
  plugins.UnloadAll();
  PrintSummary(result, sources, modules, options);
  return 0;
}

int Run(const HostOptions &options) {
  hostapp::InstallStopHandlers();
  hostlib::SetTextureStorageBudget(static_cast<size_t>(options.textureBudgetMb) << 20);
  std::string error;
  if (!PrepareOutputs(options, error)) {
    return Fail(error);
  }
  SceneData data;
  if (!LoadSceneData(options, data, error) || !CheckSceneFolder(options, error)) {
    return Fail(error);
  }
  hostapp::PluginModules plugins;
  if (!plugins.LoadAll(kPluginFolder, error)) {
    return Fail(error);
  }
  WarnWithoutPlugins(plugins);
  if (data.madeByHost) {
    hostapp::AddDefaultSources(*data.root);
  }
  hostapp::FrameMarks marks;
  if (!options.marksPath.empty() && !marks.Open(options.marksPath, error)) {
    return Fail(error);
  }
  hostapp::HostScene scene(*data.root);
  scene.Start(data.madeByHost);
  RunResult result = RunFrames(scene, options, marks);
  if (result.ok && !marks.Close(result.error)) {
    result.ok = false;
  }
  if (options.statsEvery > 0) {
    std::fprintf(stderr, "kudovane-host: run of %ld frames: %s\n", result.frames,
                 LongestTickText(scene.Ticks().Run()).c_str());
  }
  return ShutDown(scene, data, plugins, result, options);
}

}  // namespace

int main(int argc, char **argv) {
  HostOptions options;
  std::string error;
  switch (hostapp::ParseOptions(argc, argv, options, error)) {
    case hostapp::ParseResult::kHelp:
      std::fputs(hostapp::UsageText(), stdout);
      return 0;
    case hostapp::ParseResult::kVersion:
      std::fputs(hostapp::VersionText(), stdout);
      return 0;
    case hostapp::ParseResult::kError:
      std::fprintf(stderr, "kudovane-host: %s\n", error.c_str());
      return 2;
    case hostapp::ParseResult::kRun:
      break;
  }
  const std::string sessionProblem = platform::SessionProblem();
  if (!sessionProblem.empty()) {
    std::fprintf(stderr, "kudovane-host: %s\n", sessionProblem.c_str());
    return 2;
  }
  return Run(options);
}
