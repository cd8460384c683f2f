// A stand-in host process whose resident memory the benchmarks read: one scenario a run,
// the figures printed as "name value" lines on standard output, read from /proc/self/status.
//
//   kudovane_resident commands SECONDS SPACING_MS WIDTH START PATH...   one source showing
//       START gets a command naming each PATH, one every SPACING_MS; resident memory before
//       them, and SECONDS after the last (0: once the last picture, WIDTH pixels wide,
//       shows and memory has held still), with the peak.
//   kudovane_resident sources background|calling COUNT START PATH   COUNT sources showing
//       START are each given PATH by the host, loaded in the background or on the calling
//       thread; resident memory once every one shows it.
//   kudovane_resident sources background|calling COUNT START PATH released   the same, then
//       every source released; resident memory 10 s later as well.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/pairs/Fixtures.h"
#include "host/OBSApi.h"
#include "hostlib/HostLib.h"
#include "image/worker/DecodeWorker.h"
#include "plugin/Callbacks.h"
#include "tests/support/WorkerGate.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr float kFrameSeconds = 1.0f / 60.0f;
// Memory counts as settled once it moved by less than this over kSettledSeconds.
constexpr long kSettledKilobytes = 1024;
constexpr double kSettledSeconds = 1.0;
constexpr double kGiveUpSeconds = 60.0;

// A line of /proc/self/status in kilobytes, such as "VmRSS"; -1 when it is not there.
long StatusKilobytes(const std::string &key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, key.size() + 1, key + ":") == 0)
      return std::atol(line.c_str() + key.size() + 1);
  }
  return -1;
}

long ResidentBytes() {
  return StatusKilobytes("VmRSS") * 1024;
}

void Print(const char *name, double value) {
  std::printf("%s %.0f\n", name, value);
}

std::wstring Wide(const char *text) {
  const std::string narrow(text);
  return std::wstring(narrow.begin(), narrow.end());
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One frame of 60 fps: every source ticked, then the rest of the frame slept.
class FrameLoop {
public:
  explicit FrameLoop(std::vector<ImageSource *> sources) : sources_(std::move(sources)) {}
  void Frame() {
    next_ += std::chrono::microseconds(16667);
    for (ImageSource *source : sources_)
      source->Tick(kFrameSeconds);
    std::this_thread::sleep_until(next_);
  }
  // Frames until every source's width is width; false when they gave up.
  bool UntilShown(float width) {
    const Clock::time_point start = Clock::now();
    while (SecondsSince(start) < kGiveUpSeconds) {
      bool all = true;
      for (ImageSource *source : sources_)
        all = all && source->GetSize().x == width;
      if (all)
        return true;
      Frame();
    }
    return false;
  }
  // Frames until resident memory moved less than kSettledKilobytes over kSettledSeconds;
  // the seconds that took.
  double UntilSettled() {
    const Clock::time_point start = Clock::now();
    long last = ResidentBytes();
    Clock::time_point since = Clock::now();
    while (SecondsSince(start) < kGiveUpSeconds) {
      Frame();
      const long now = ResidentBytes();
      if (std::labs(now - last) >= kSettledKilobytes * 1024) {
        last = now;
        since = Clock::now();
      } else if (SecondsSince(since) >= kSettledSeconds) {
        break;
      }
    }
    return SecondsSince(start);
  }
  void For(double seconds) {
    const Clock::time_point start = Clock::now();
    while (SecondsSince(start) < seconds)
      Frame();
  }

private:
  std::vector<ImageSource *> sources_;
  Clock::time_point next_ = Clock::now();
};

int Commands(double seconds, int spacingMs, float width, const char *start, std::vector<std::wstring> paths) {
  bench::BenchScene scene;
  bench::CommandWriter writer;
  ImageSource *source = scene.AddSource(Wide(start), {{L"loadInBackground", 1}});
  if (!source || paths.empty())
    return 1;
  FrameLoop loop({source});
  loop.For(0.1);
  const long before = ResidentBytes();
  // Each command read by the Tick after it: the source reads the block at most once every
  // 20 ms of frame time.
  const Clock::time_point first = Clock::now();
  for (size_t i = 0; i < paths.size(); ++i) {
    writer.Write(std::to_wstring(i + 1) + L"|" + paths[i] + L"|0|0");
    std::this_thread::sleep_until(first + std::chrono::milliseconds(spacingMs * int(i + 1)));
    source->Tick(0.021f);
  }
  const Clock::time_point lastCommand = Clock::now();
  double settled = 0.0;
  if (seconds > 0.0) {
    loop.For(seconds);
  } else {
    if (!loop.UntilShown(width))
      return 1;
    WorkerGate().WaitIdle();
    settled = loop.UntilSettled();
  }
  Print("before_bytes", double(before));
  Print("after_bytes", double(ResidentBytes()));
  Print("peak_bytes", double(StatusKilobytes("VmHWM")) * 1024);
  Print("shown_width", source->GetSize().x);
  Print("after_ms", SecondsSince(lastCommand) * 1000.0);
  Print("settle_ms", settled * 1000.0);
  return 0;
}

// After sources are released: time for a plugin's idle work, as a show's pause gives it.
constexpr double kReleasedSeconds = 10.0;

int Sources(bool background, int count, const char *start, const char *path, bool release) {
  XElement sceneElement(L"scene");
  sceneElement.SetString(L"sceneGuid", L"{BE4C0000-0000-0000-0000-000000000002}");
  hostlib::StandInScene scene(&sceneElement);
  hostlib::SetCurrentScene(&scene);
  std::vector<XElement *> datas;
  std::vector<std::unique_ptr<ImageSource>> sources;
  std::vector<ImageSource *> ticked;
  for (int i = 0; i < count; ++i) {
    XElement *data =
        sceneElement.CreateElement((L"pic" + std::to_wstring(i)).c_str())->CreateElement(L"data");
    data->SetString(L"path", Wide(start).c_str());
    data->SetInt(L"loadInBackground", background ? 1 : 0);
    sources.emplace_back(CreateSource(data));
    if (!sources.back())
      return 1;
    datas.push_back(data);
    ticked.push_back(sources.back().get());
  }
  FrameLoop loop(ticked);
  loop.Frame();
  const long before = ResidentBytes();
  for (int i = 0; i < count; ++i) {
    datas[size_t(i)]->SetString(L"path", Wide(path).c_str());
    sources[size_t(i)]->UpdateSettings();
  }
  if (!loop.UntilShown(3840.0f))
    return 1;
  const long shown = ResidentBytes();
  WorkerGate().WaitIdle();
  const double settled = loop.UntilSettled();
  Print("before_bytes", double(before));
  Print("shown_bytes", double(shown));
  Print("after_bytes", double(ResidentBytes()));
  Print("peak_bytes", double(StatusKilobytes("VmHWM")) * 1024);
  Print("settle_ms", settled * 1000.0);
  sources.clear();
  if (release) {
    std::this_thread::sleep_for(std::chrono::duration<double>(kReleasedSeconds));
    Print("released_bytes", double(ResidentBytes()));
  }
  hostlib::SetCurrentScene(nullptr);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  hostlib::LogToStderr(false);
  const std::string scenario = argc > 1 ? argv[1] : "";
  if (scenario == "commands" && argc > 6) {
    std::vector<std::wstring> paths;
    for (int i = 6; i < argc; ++i)
      paths.push_back(Wide(argv[i]));
    return Commands(std::atof(argv[2]), std::atoi(argv[3]), float(std::atof(argv[4])), argv[5], paths);
  }
  const bool release = argc == 7 && std::string(argv[6]) == "released";
  if (scenario == "sources" && (argc == 6 || release))
    return Sources(std::string(argv[2]) == "background", std::atoi(argv[3]), argv[4], argv[5], release);
  std::fprintf(stderr,
               "usage: kudovane_resident commands SECONDS SPACING_MS WIDTH START PATH... | sources "
               "background|calling COUNT START PATH [released]\n");
  return 2;
}
