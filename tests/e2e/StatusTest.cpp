// What became of a command, between processes: the real host and plugin write the status
// block, and "kudovane-controller send --wait", "kudovane-controller status", the library
// and the example controllers read it.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kudovane_control.h"
#include "platform/Platform.h"
#include "tests/e2e/HostRun.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace e2e;

constexpr int kWaitMs = 20000;
const char kScene[] = "{11111111-2222-3333-4444-5555555555A1}";
const char kSource[] = "{66666666-7777-8888-9999-AAAAAAAAAAA1}";

struct Close {
  void operator()(kudovane_controller *controller) const { kudovane_close(controller); }
};
using Library = std::unique_ptr<kudovane_controller, Close>;

Library Open() {
  kudovane_controller *opened = nullptr;
  EXPECT_EQ(kudovane_open(&opened), KUDOVANE_OK) << kudovane_last_error();
  return Library(opened);
}

std::vector<kudovane_source_status> List(kudovane_controller *controller) {
  std::vector<kudovane_source_status> sources(16);
  int count = 0;
  EXPECT_EQ(kudovane_list_sources(controller, sources.data(), 16, &count), KUDOVANE_OK)
      << kudovane_last_error();
  sources.resize(count < 16 ? count : 16);
  return sources;
}

// A program's exit code and what it printed.
struct Ran {
  int code = -1;
  std::string output;
};

// A run folder whose scene has one source showing green.png, with no controller for the
// plugin to launch: only the test's controllers write commands. blue.png is there to be
// chosen; missing.png is not.
class Status : public HostRun {
protected:
  void SetUp() override {
    HostRun::SetUp();
    fs::remove(folder_ / "plugins" / "ZorbanuKudovane" / "Kudovane.exe");
    fs::create_directories(folder_ / "frames");
    WriteFile(folder_ / "green.png", SolidPng(80, 60, Colour::kGreen));
    WriteFile(folder_ / "blue.png", SolidPng(40, 20, Colour::kBlue));
    WriteScene(folder_, kScene, kSource, (folder_ / "green.png").string());
  }

  static void WriteScene(const fs::path &folder, const std::string &scene, const std::string &source,
                         const std::string &picture) {
    WriteFile(folder / "scene.json",
              OneItemScene(scene, 160, 120, {{"guid", source}, {"path", picture}}).dump(2));
  }

  // Starts a host in folder (the run folder unless told) until the test ends it.
  void StartHost(ChildProcess &host, const fs::path &folder) {
    ASSERT_TRUE(host.Start(hostProgram_.u8string(),
                           {"--realtime", "--fps", "30", "--frames", "3000", "--scene", "scene.json", "--log",
                            "host.log", "--quiet", "--canvas", "320x180", "--out", "frames", "--every", "3"},
                           {folder.u8string(), (folder / "host.out").u8string()}))
        << "error " << host.StartError();
  }
  void StartHost() { StartHost(host_, folder_); }
  std::string HostLog() const { return ReadFile(folder_ / "host.log"); }
  // Waits until the frames written so far end with the blue picture.
  bool EndsWithBlue() {
    return WaitFor(kWaitMs, [&] {
      const std::vector<Colour> shown = Shown(folder_ / "frames");
      return !shown.empty() && shown.back() == Colour::kBlue;
    });
  }

  // Waits until the host's source is listed with the picture of its settings.
  bool SourceListed(kudovane_controller *controller) {
    return WaitFor(kWaitMs, [&] {
      for (const kudovane_source_status &s : List(controller))
        if (std::string(s.source) == kSource && s.state == KUDOVANE_STATE_SHOWN)
          return true;
      return false;
    });
  }

  Ran RunProgram(const std::string &program, const std::vector<std::string> &arguments,
                 const std::string &name) {
    Ran run;
    ChildProcess child;
    const std::string output = (folder_ / (name + ".out")).u8string();
    EXPECT_TRUE(child.Start(program, arguments, {"", output})) << program << " error " << child.StartError();
    run.code = child.Wait(60000);
    run.output = ReadFile(output);
    return run;
  }
  Ran RunController(const std::vector<std::string> &arguments, const std::string &name) {
    return RunProgram(BuiltPath(KUDOVANE_CONTROLLER).u8string(), arguments, name);
  }

  ChildProcess host_;
};

TEST_F(Status, ACommandShownIsToldBySendWaitByStatusAndByTheLibrary) {
  StartHost();
  Library library = Open();
  ASSERT_TRUE(SourceListed(library.get())) << HostLog();
  const std::string blue = (folder_ / "blue.png").string();

  const Ran send = RunController({"send", "5|" + blue + "|1|1", "--wait", "20"}, "send");
  EXPECT_EQ(send.code, 0) << send.output;
  EXPECT_TRUE(Contains(send.output, std::string("command 5 shows in 1 source: scene ") + kScene + " source " +
                                        kSource + " (40x20)"))
      << send.output;

  const Ran status = RunController({"status"}, "status");
  EXPECT_EQ(status.code, 0) << status.output;
  EXPECT_TRUE(
      Contains(status.output, std::string(kScene) + " " + kSource + " 5 shown \"" + blue + "\" 40x20"))
      << status.output;

  kudovane_outcome outcome = static_cast<kudovane_outcome>(0);
  EXPECT_EQ(kudovane_wait_shown(library.get(), 5, 0, &outcome), KUDOVANE_OK);
  EXPECT_EQ(outcome, KUDOVANE_OUTCOME_SHOWN);
  const std::vector<kudovane_source_status> sources = List(library.get());
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0].host_process_id, host_.Id());
  EXPECT_TRUE(EndsWithBlue()) << HostLog();
}

TEST_F(Status, AMissingPictureFailsWithAStatusOfItsOwn) {
  StartHost();
  Library library = Open();
  ASSERT_TRUE(SourceListed(library.get())) << HostLog();
  const std::string missing = (folder_ / "missing.png").string();

  const Ran send = RunController({"send", "6|" + missing + "|1|1", "--wait", "20"}, "send");
  EXPECT_EQ(send.code, 3) << send.output;
  EXPECT_TRUE(Contains(send.output, "command 6 failed: every source that took it (1 source) could not load"))
      << send.output;
  EXPECT_FALSE(Contains(send.output, "shows in")) << send.output;

  const Ran status = RunController({"status"}, "status");
  EXPECT_TRUE(Contains(status.output, std::string(kSource) + " 6 failed \"" + missing + "\" 32x32"))
      << status.output;
}

TEST_F(Status, WithNoHostNoSourceTakesTheCommand) {
  const Ran send =
      RunController({"send", "7|" + (folder_ / "blue.png").string() + "|1|1", "--wait", "0.5"}, "send");
  EXPECT_EQ(send.code, 4) << send.output;
  EXPECT_TRUE(Contains(send.output, "command 7 was not taken: no running source took it within 0.5 s"))
      << send.output;
  const Ran status = RunController({"status"}, "status");
  EXPECT_EQ(status.code, 0) << status.output;
  EXPECT_TRUE(Contains(status.output, "no source is listed")) << status.output;
}

// Two hosts, each with a source, take a command that names a picture relative to the
// host's folder: only the first folder has it.
TEST_F(Status, OfTwoSourcesOneShowsAndOneFails) {
  const fs::path second = folder_ / "second";
  fs::create_directories(second / "frames");
  for (const fs::path &file : {hostProgram_, folder_ / BuiltPath(KUDOVANE_HOST_LIBRARY).filename()})
    fs::copy_file(file, second / file.filename());
  fs::copy(folder_ / "plugins", second / "plugins", fs::copy_options::recursive);
  fs::copy(folder_ / "shaders", second / "shaders", fs::copy_options::recursive);
  const std::string otherScene = "{11111111-2222-3333-4444-5555555555B2}";
  const std::string otherSource = "{66666666-7777-8888-9999-AAAAAAAAAAB2}";
  WriteScene(second, otherScene, otherSource, (folder_ / "green.png").string());
  WriteFile(folder_ / "pic.png", SolidPng(40, 20, Colour::kBlue));

  StartHost();
  ChildProcess otherHost;
  StartHost(otherHost, second);
  Library library = Open();
  ASSERT_TRUE(WaitFor(kWaitMs, [&] { return List(library.get()).size() == 2; })) << HostLog();

  const Ran send = RunController({"send", "8|pic.png|1|1", "--wait", "20"}, "send");
  EXPECT_EQ(send.code, 0) << send.output;
  EXPECT_TRUE(Contains(send.output, std::string("command 8 shows in 1 source: scene ") + kScene))
      << send.output;

  // The second host's load may end after the first one's.
  ASSERT_TRUE(WaitFor(kWaitMs, [&] {
    int ended = 0;
    for (const kudovane_source_status &s : List(library.get()))
      ended += s.command_id == 8 && s.state != KUDOVANE_STATE_LOADING;
    return ended == 2;
  }));
  const Ran status = RunController({"status"}, "status");
  EXPECT_TRUE(Contains(status.output, std::string(kSource) + " 8 shown \"pic.png\" 40x20")) << status.output;
  EXPECT_TRUE(Contains(status.output, otherSource + " 8 failed \"pic.png\" 32x32")) << status.output;
}

TEST_F(Status, AHostKilledLeavesEntriesThatAreStaleAndShowNothing) {
  StartHost();
  Library library = Open();
  ASSERT_TRUE(SourceListed(library.get())) << HostLog();
  const uint32_t hostId = host_.Id();
  host_.Kill();

  const std::vector<kudovane_source_status> sources = List(library.get());
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0].stale, 1);
  const Ran status = RunController({"status"}, "status");
  EXPECT_TRUE(Contains(status.output, std::string(kSource) + " none shown")) << status.output;
  EXPECT_TRUE(Contains(status.output, "stale: host " + std::to_string(hostId) + " has ended"))
      << status.output;

  const Ran send =
      RunController({"send", "9|" + (folder_ / "blue.png").string() + "|1|1", "--wait", "0.5"}, "send");
  EXPECT_EQ(send.code, 4) << send.output;
  kudovane_outcome outcome = static_cast<kudovane_outcome>(0);
  EXPECT_EQ(kudovane_wait_shown(library.get(), 9, 0, &outcome), KUDOVANE_TIMEOUT);
  EXPECT_EQ(outcome, KUDOVANE_OUTCOME_NOT_TAKEN);
}

// ---- the example controllers ----

struct Example {
  const char *name;
  std::string program;
  std::vector<std::string> arguments;  // before the example's own
};

void PrintTo(const Example &c, std::ostream *out) {
  *out << c.name;
}

std::vector<Example> Examples() {
  std::vector<Example> examples = {{"C", BuiltPath(KUDOVANE_SHOW_PICTURE).u8string(), {}}};
#ifndef _WIN32
  SetEnvironment("KUDOVANE_CONTROL_LIBRARY", KUDOVANE_CONTROL_LIBRARY);
  examples.push_back({"Python", KUDOVANE_PYTHON, {KUDOVANE_PYTHON_EXAMPLE}});
#endif
  return examples;
}

class ExampleStatus : public Status, public ::testing::WithParamInterface<Example> {
protected:
  void SetUp() override {
    if (GetParam().program.empty())
      GTEST_SKIP() << "no interpreter for this build (the Python example loads the native shared library)";
    Status::SetUp();
  }
  Ran RunExample(const std::vector<std::string> &arguments, const std::string &name) {
    std::vector<std::string> all = GetParam().arguments;
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunProgram(GetParam().program, all, name);
  }
};

// The command block's text, as a poller would read it.
std::u16string CommandBlockText() {
  platform::Platform &os = platform::Native();
  platform::Handle block = os.CreateSharedBlock(L"JXKudovane", 8192);
  std::u16string text;
  if (!block)
    return text;
  if (const char16_t *view = static_cast<const char16_t *>(os.MapView(block, 8192))) {
    for (int i = 0; i < 4096 && view[i]; ++i)
      text.push_back(view[i]);
    os.UnmapView(const_cast<char16_t *>(view));
  }
  os.CloseHandle(block);
  return text;
}

TEST_P(ExampleStatus, OptionsAreAnsweredAndNeverSentAsAPicture) {
  StartHost();
  Library library = Open();
  ASSERT_TRUE(SourceListed(library.get())) << HostLog();

  struct Case {
    std::vector<std::string> arguments;
    int code;
    std::string said;
  };
  const Case cases[] = {{{"--help"}, 0, "usage: "},
                        {{"-h"}, 0, "usage: "},
                        {{"--version"}, 0, KUDOVANE_VERSION},
                        {{"--nonsense", "x.png"}, 2, "unknown option --nonsense"},
                        {{"--wait"}, 2, "--wait needs a number of seconds"}};
  int index = 0;
  for (const Case &c : cases) {
    const Ran run = RunExample(c.arguments, "option-" + std::to_string(index++));
    EXPECT_EQ(run.code, c.code) << c.arguments[0] << ": " << run.output;
    EXPECT_TRUE(Contains(run.output, c.said)) << c.arguments[0] << ": " << run.output;
  }
  EXPECT_TRUE(CommandBlockText().empty());
  const std::vector<kudovane_source_status> sources = List(library.get());
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0].has_command, 0);
  EXPECT_EQ(sources[0].state, KUDOVANE_STATE_SHOWN);
  EXPECT_EQ(std::string(sources[0].path), (folder_ / "green.png").string());
  for (const char *option : {"--help", "-h\n", "--version", "--nonsense", "--wait"})
    EXPECT_FALSE(Contains(HostLog(), option)) << HostLog();
}

TEST_P(ExampleStatus, APictureThatCannotShowEndsWithASentenceAndAStatusOfItsOwn) {
  // No host: no source takes it.
  const std::string blue = (folder_ / "blue.png").string();
  Ran run = RunExample({"--wait", "0.5", blue}, "no-host");
  EXPECT_EQ(run.code, 4) << run.output;
  EXPECT_TRUE(Contains(run.output, "no source took command")) << run.output;

  StartHost();
  Library library = Open();
  ASSERT_TRUE(SourceListed(library.get())) << HostLog();
  const std::string missing = (folder_ / "missing.png").string();
  run = RunExample({"--wait", "20", missing}, "missing");
  EXPECT_EQ(run.code, 3) << run.output;
  EXPECT_TRUE(Contains(run.output, "every source that took command")) << run.output;

  // A picture whose name starts with a dash goes after "--".
  WriteFile(folder_ / "-dash.png", SolidPng(40, 20, Colour::kBlue));
  run = RunExample({"--", "-dash.png"}, "dash");
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_TRUE(
      Contains(run.output, std::string("shown in scene ") + kScene + ", source " + kSource + ", at 40x20"))
      << run.output;
}

INSTANTIATE_TEST_SUITE_P(Status, ExampleStatus, ::testing::ValuesIn(Examples()),
                         [](const ::testing::TestParamInfo<Example> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
