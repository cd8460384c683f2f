// A second process writes the command block through the real backend (POSIX shared
// memory natively, Win32 file mappings under Wine) and a real source applies it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "hostlib/HostLib.h"
#include "platform/Platform.h"
#include "plugin/Callbacks.h"
#include "tests/commands/TestImages.h"
#include "tests/support/ChildProcess.h"

namespace {

TEST(CommandProcessTest, CommandWrittenByAnotherProcessIsApplied) {
  TestImages images("commands-process");
  ASSERT_TRUE(images.Write(L"@first", 64, 32));
  ASSERT_TRUE(images.Write(L"@second", 200, 100));
  XElement sceneElement(L"scene");
  sceneElement.SetString(L"sceneGuid", L"{5CE7E000-0000-0000-0000-000000000002}");
  XElement *element = sceneElement.CreateElement(L"pic");
  element->SetInt(L"cx", 32);
  element->SetInt(L"cy", 16);
  element->SetInt(L"orix", 64);
  element->SetInt(L"oriy", 32);
  XElement *data = element->CreateElement(L"data");
  data->SetInt(L"loadInBackground", 0);
  data->SetString(L"path", images.Expand(L"@first").c_str());
  hostlib::StandInScene scene(&sceneElement);
  hostlib::SetCurrentScene(&scene);
  ImageSource *source = CreateSource(data);
  ASSERT_NE(source, nullptr);
  scene.AddItem(element, source);
  source->Tick(0.03f);  // opens the block before the writer does

  // An id of this run only, so that a block left by another run is never taken for it.
  std::string id = std::to_string(100000 + platform::Native().ProcessId() % 100000);
  std::wstring second = images.Expand(L"@second");
  std::string command = id + "|" + std::string(second.begin(), second.end()) + "|1|1";
  ChildProcess writer;
  ASSERT_TRUE(writer.Start(ProgramBesideThis("commands_block_writer"), {command, "60"}));

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (data->GetString(L"path", L"").Array() != second && std::chrono::steady_clock::now() < deadline) {
    source->Tick(0.03f);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  writer.Kill();

  EXPECT_EQ(std::wstring(data->GetString(L"path", L"").Array()), second);
  EXPECT_EQ(source->GetSize().x, 200.0f);
  EXPECT_EQ(element->GetInt(L"cx"), 100);
  EXPECT_EQ(element->GetInt(L"cy"), 50);
  EXPECT_EQ(scene.UpdateCount(0), 1);
  delete source;
  hostlib::SetCurrentScene(nullptr);
}

int MapWarnings() {
  int count = 0;
  for (int i = 0; i < hostlib::LogCount(); ++i)
    count += hostlib::LogLineKind(i) == hostlib::kLogWarning &&
             std::wstring(hostlib::LogText(i)) == L"SharedTexCapture::Init: Could not map view of file";
  return count;
}

// Another program holds a block of that name too small for a view: each source warns once,
// however often it polls.
TEST(CommandProcessTest, BlockTooSmallIsWarnedOncePerSource) {
  platform::Handle small = platform::Native().CreateSharedBlock(L"JXKudovane", 100);
  ASSERT_NE(small, nullptr);
  ASSERT_NE(platform::Native().LastError(), platform::kErrorAlreadyExists);
  hostlib::LogClear();
  XElement sceneElement(L"scene");
  sceneElement.SetString(L"sceneGuid", L"{5CE7E000-0000-0000-0000-000000000003}");
  std::vector<ImageSource *> sources;
  for (const wchar_t *name : {L"first", L"second"}) {
    XElement *data = sceneElement.CreateElement(name)->CreateElement(L"data");
    data->SetInt(L"loadInBackground", 0);
    sources.push_back(CreateSource(data));
    ASSERT_NE(sources.back(), nullptr);
  }

  for (int frame = 0; frame < 50; ++frame)
    for (ImageSource *source : sources)
      source->Tick(0.03f);

  EXPECT_EQ(MapWarnings(), 2);
  for (ImageSource *source : sources)
    delete source;
  platform::Native().CloseHandle(small);
}

}  // namespace
