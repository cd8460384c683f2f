// Two host threads change the status of their sources while controllers read the block,
// through the real backend: in this process through the library, and in other processes
// through "kudovane-controller status". No reader ever sees an entry half old, half new.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "controller/StatusBlock.h"
#include "kudovane_control.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr int kThreads = 2;
constexpr int kSourcesPerThread = 2;
// However the threads are scheduled, the test ends by then.
constexpr auto kDeadline = std::chrono::seconds(90);

std::string ControllerProgram() {
#ifdef _WIN32
  return "Kudovane.exe";
#else
  return "./kudovane-controller";
#endif
}

std::string Scene(int thread) {
  return "{SCENE-" + std::to_string(thread) + "-OF-THE-STATUS-THREADS-TEST}";
}
std::string Source(int thread, int source) {
  return "{SOURCE-" + std::to_string(thread) + "-" + std::to_string(source) + "}";
}
// Command k of a thread's source names this picture and shows it at k by k + 1.
std::string Picture(int thread, int source, int k) {
  return "/pictures/" + std::to_string(thread) + "-" + std::to_string(source) + "-" + std::to_string(k) +
         ".png";
}
std::wstring Wide(const std::string &text) {
  return std::wstring(text.begin(), text.end());
}

// A host thread: its sources load command after command, one source now and then going
// and coming back, until told to stop.
class HostThread {
public:
  explicit HostThread(int index) : index_(index) {}
  // A test that ends early still stops its thread.
  ~HostThread() { Stop(); }
  void Start() {
    thread_ = std::thread([this] { Run(); });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
  }
  int Rounds() const { return rounds_; }

private:
  void Run() {
    XElement scene(L"scene");
    scene.SetString(L"sceneGuid", Wide(Scene(index_)).c_str());
    std::vector<std::unique_ptr<XElement>> data;
    std::vector<std::unique_ptr<controller::SourceStatus>> sources;
    for (int s = 0; s < kSourcesPerThread; ++s) {
      data.push_back(std::make_unique<XElement>(L"data"));
      data.back()->SetString(L"guid", Wide(Source(index_, s)).c_str());
      sources.push_back(std::make_unique<controller::SourceStatus>());
    }
    for (int k = 1; !stop_ && k < 1000000; ++k) {
      for (int s = 0; s < kSourcesPerThread; ++s) {
        if (k % 50 == 0 && s == 1)
          sources[s] = std::make_unique<controller::SourceStatus>();  // the source goes, another comes
        sources[s]->LoadStarted(&scene, data[s].get(), k, Wide(Picture(index_, s, k)).c_str());
        sources[s]->LoadEnded(false, Vect2(static_cast<float>(k), static_cast<float>(k + 1)));
      }
      rounds_ = k;
      // Paced, so that a reader runs even where one thread runs at a time.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

  int index_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> rounds_{0};
};

// Which thread and source wrote the identifiers, or false.
bool Writer(const std::string &scene, const std::string &source, int *thread, int *index) {
  for (int t = 0; t < kThreads; ++t) {
    for (int s = 0; s < kSourcesPerThread; ++s) {
      if (scene == Scene(t) && source == Source(t, s)) {
        *thread = t;
        *index = s;
        return true;
      }
    }
  }
  return false;
}

// Whether a scene is one of this test's: under Wine the block is shared by every program of
// the prefix, and other tests' hosts may list sources of their own.
bool Ours(const std::string &scene) {
  for (int t = 0; t < kThreads; ++t)
    if (scene == Scene(t))
      return true;
  return false;
}

// An entry is whole when every field is of the same command.
void ExpectWhole(const kudovane_source_status &s) {
  int t, index;
  ASSERT_TRUE(Writer(s.scene, s.source, &t, &index)) << s.scene << " " << s.source;
  ASSERT_EQ(s.has_command, 1);
  const int k = s.command_id;
  EXPECT_EQ(s.path, Picture(t, index, k));
  if (s.state == KUDOVANE_STATE_SHOWN) {
    EXPECT_EQ(s.width, static_cast<uint32_t>(k));
    EXPECT_EQ(s.height, static_cast<uint32_t>(k + 1));
  } else {
    EXPECT_EQ(s.state, KUDOVANE_STATE_LOADING);
    EXPECT_EQ(s.width, 0u);
  }
  EXPECT_EQ(s.stale, 0);
}

// A line of "kudovane-controller status" is whole in the same way.
void ExpectWholeLine(const std::string &line) {
  std::istringstream in(line);
  std::string scene, source, id, state, path, size;
  in >> scene >> source >> id >> state >> path >> size;
  int t, index;
  ASSERT_TRUE(Writer(scene, source, &t, &index)) << line;
  const int k = std::stoi(id);
  EXPECT_EQ(path, "\"" + Picture(t, index, k) + "\"") << line;
  if (state == "shown")
    EXPECT_EQ(size, std::to_string(k) + "x" + std::to_string(k + 1)) << line;
  else
    EXPECT_EQ(state + " " + size, "loading 0x0") << line;
}

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (!line.empty())
      lines.push_back(line);
  }
  return lines;
}

std::string ReadAll(const std::string &path) {
  std::string content;
  if (FILE *file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
      content.append(buffer, got);
    std::fclose(file);
  }
  return content;
}

struct Close {
  void operator()(kudovane_controller *controller) const { kudovane_close(controller); }
};

// This test's sources among those listed.
std::vector<kudovane_source_status> OursListed(kudovane_controller *controller) {
  std::vector<kudovane_source_status> sources(64);
  int count = 0;
  EXPECT_EQ(kudovane_list_sources(controller, sources.data(), 64, &count), KUDOVANE_OK);
  sources.resize(count < 64 ? count : 64);
  std::vector<kudovane_source_status> ours;
  for (const kudovane_source_status &source : sources)
    if (Ours(source.scene))
      ours.push_back(source);
  return ours;
}

TEST(StatusThreads, ReadersNeverSeeHalfAnEntryWhileTwoHostThreadsWriteIt) {
  kudovane_controller *opened = nullptr;
  ASSERT_EQ(kudovane_open(&opened), KUDOVANE_OK) << kudovane_last_error();
  std::unique_ptr<kudovane_controller, Close> controller(opened);
  TempFolder folder("status-threads");

  std::vector<std::unique_ptr<HostThread>> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.push_back(std::make_unique<HostThread>(t));
    threads.back()->Start();
  }
  const auto due = std::chrono::steady_clock::now() + kDeadline;
  int reads = 0, children = 0, linesRead = 0;
  auto enough = [&] {
    return reads >= 300 && children >= 3 && threads[0]->Rounds() >= 100 && threads[1]->Rounds() >= 100;
  };
  while (!enough() && std::chrono::steady_clock::now() < due && !::testing::Test::HasFailure()) {
    const std::vector<kudovane_source_status> sources = OursListed(controller.get());
    EXPECT_LE(sources.size(), static_cast<size_t>(kThreads * kSourcesPerThread));
    for (const kudovane_source_status &source : sources)
      ExpectWhole(source);
    ++reads;
    if (reads % 100 == 0 && children < 3) {
      ChildProcess status;
      const std::string output = folder.File("status-" + std::to_string(children) + ".out");
      ASSERT_TRUE(status.Start(ControllerProgram(), {"status"}, {"", output})) << status.StartError();
      ASSERT_EQ(status.Wait(60000), 0) << ReadAll(output);
      for (const std::string &line : Lines(ReadAll(output))) {
        if (!Ours(line.substr(0, line.find(' '))))
          continue;
        ExpectWholeLine(line);
        ++linesRead;
      }
      ++children;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (auto &thread : threads)
    thread->Stop();
  EXPECT_TRUE(enough()) << reads << " reads, " << children << " status runs";
  EXPECT_GT(linesRead, 0);
  // Every source went with its thread.
  EXPECT_TRUE(OursListed(controller.get()).empty());
}

}  // namespace
