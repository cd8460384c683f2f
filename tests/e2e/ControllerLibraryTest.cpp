// Controllers made with the controller library against a real host: a command written
// before the host starts is what its sources show from the first frame, and the examples
// change the picture of a running host.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kudovane_control.h"
#include "tests/e2e/HostRun.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace e2e;

// How long the host and the controllers may take for each step.
constexpr int kWaitMs = 20000;

struct Close {
  void operator()(kudovane_controller *controller) const { kudovane_close(controller); }
};

// A run folder with no controller for the plugin to launch: only the test's controllers
// write commands. One source shows green.png, loading pictures in the host's call so that a
// picture comes with the Tick that takes its command; blue.png is there to be chosen.
class ControllerLibrary : public HostRun {
protected:
  void SetUp() override {
    HostRun::SetUp();
    fs::remove(folder_ / "plugins" / "ZorbanuKudovane" / "Kudovane.exe");
    fs::create_directories(folder_ / "frames");
    WriteFile(folder_ / "green.png", SolidPng(80, 60, Colour::kGreen));
    WriteFile(folder_ / "blue.png", SolidPng(40, 20, Colour::kBlue));
    const Json scene = OneItemScene("{11111111-2222-3333-4444-555555555557}", 160, 120,
                                    {{"guid", "{66666666-7777-8888-9999-AAAAAAAAAAAC}"},
                                     {"path", (folder_ / "green.png").string()},
                                     {"loadInBackground", 0}});
    WriteFile(folder_ / "scene.json", scene.dump(2));
  }

  // Starts the host writing every third frame until the test ends it.
  void StartHost() {
    ASSERT_TRUE(
        host_.Start(hostProgram_.u8string(),
                    {"--realtime", "--fps", "30", "--frames", "3000", "--scene", "scene.json", "--log",
                     "host.log", "--quiet", "--canvas", "320x180", "--out", "frames", "--every", "3"},
                    {folder_.u8string(), (folder_ / "host.out").u8string()}))
        << "error " << host_.StartError();
  }
  std::string HostLog() const { return ReadFile(folder_ / "host.log"); }
  // Waits until the frames written so far end with colour.
  bool EndsWith(Colour colour) {
    return WaitFor(kWaitMs, [&] {
      const std::vector<Colour> shown = Shown(folder_ / "frames");
      return !shown.empty() && shown.back() == colour;
    });
  }

  ChildProcess host_;
};

// Natively the block goes with its last handle: a controller that did not keep it open,
// or opened it without the lock every holder takes, would leave the host an empty block.
TEST_F(ControllerLibrary, ACommandWrittenBeforeTheHostStartsIsShownFromItsFirstFrame) {
  kudovane_controller *opened = nullptr;
  ASSERT_EQ(kudovane_open(&opened), KUDOVANE_OK) << kudovane_last_error();
  std::unique_ptr<kudovane_controller, Close> controller(opened);
  const std::string blue = (folder_ / "blue.png").string();
  ASSERT_EQ(kudovane_show(controller.get(), blue.c_str(), 1, 1), KUDOVANE_OK) << kudovane_last_error();

  StartHost();
  EXPECT_TRUE(WaitFor(kWaitMs, [&] { return Contains(HostLog(), blue); })) << HostLog();
  ASSERT_TRUE(EndsWith(Colour::kBlue)) << HostLog();
  host_.Kill();
  EXPECT_EQ(Shown(folder_ / "frames"), std::vector<Colour>{Colour::kBlue}) << HostLog();
}

// An example controller: the program and the arguments before its own.
struct ExampleCase {
  const char *name;
  std::string program;
  std::vector<std::string> arguments;
};

void PrintTo(const ExampleCase &c, std::ostream *out) {
  *out << c.name;
}

class Examples : public ControllerLibrary, public ::testing::WithParamInterface<ExampleCase> {};

TEST_P(Examples, ChangeThePictureOfARunningHost) {
  const ExampleCase &c = GetParam();
  if (c.program.empty())
    GTEST_SKIP() << "no interpreter for this build (the Python example loads the native shared library)";
  StartHost();
  // The first frame comes after the first Tick, whose poll opened the block for the source.
  ASSERT_TRUE(WaitFor(kWaitMs, [&] { return fs::exists(folder_ / "frames" / "frame-00000.png"); }))
      << HostLog();

  const std::string blue = (folder_ / "blue.png").string();
  std::vector<std::string> arguments = c.arguments;
  arguments.push_back(blue);
  arguments.push_back("0");  // the source holds the block: no need to hold it longer
  ChildProcess example;
  const std::string output = (folder_ / "example.out").u8string();
  ASSERT_TRUE(example.Start(c.program, arguments, {"", output}))
      << c.program << " error " << example.StartError();
  EXPECT_EQ(example.Wait(kWaitMs), 0) << ReadFile(output);
  const char *session = kudovane_session();
  EXPECT_TRUE(
      Contains(ReadFile(output), " shows " + blue + (session ? std::string(" in session ") + session : "")))
      << ReadFile(output);

  EXPECT_TRUE(EndsWith(Colour::kBlue)) << HostLog() << ReadFile(output);
  host_.Kill();
  EXPECT_EQ(Shown(folder_ / "frames"), (std::vector<Colour>{Colour::kGreen, Colour::kBlue})) << HostLog();
  EXPECT_EQ(CountOf(HostLog(), blue + "\n"), 1u) << HostLog();
}

std::vector<ExampleCase> ExampleCases() {
  std::vector<ExampleCase> cases = {{"C", BuiltPath(KUDOVANE_SHOW_PICTURE).u8string(), {}}};
#ifndef _WIN32
  // The Python example finds the library by the variable it reads.
  SetEnvironment("KUDOVANE_CONTROL_LIBRARY", KUDOVANE_CONTROL_LIBRARY);
  cases.push_back({"Python", KUDOVANE_PYTHON, {KUDOVANE_PYTHON_EXAMPLE}});
#endif
  return cases;
}

INSTANTIATE_TEST_SUITE_P(ControllerLibrary, Examples, ::testing::ValuesIn(ExampleCases()),
                         [](const ::testing::TestParamInfo<ExampleCase> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
