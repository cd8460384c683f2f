// A scene with one item whose source is ours, current while the fixture lives, against the
// fake platform; commands name pictures of the test's own as @name.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "hostlib/HostLib.h"
#include "plugin/Callbacks.h"
#include "tests/commands/TestImages.h"
#include "tests/support/FakePlatform.h"

class SourceScene : public ::testing::Test {
protected:
  static constexpr const wchar_t *kBlock = L"JXKudovane";

  // The pictures' folder starts with imagesPrefix; the scene's identifier is sceneGuid.
  SourceScene(const char *imagesPrefix, const wchar_t *sceneGuid)
      : sceneElement(L"scene"), scene(&sceneElement), images(imagesPrefix) {
    sceneElement.SetString(L"sceneGuid", sceneGuid);
    element = sceneElement.CreateElement(L"pic");
    data = element->CreateElement(L"data");
    // Every load on the calling thread: these tests check what each Tick applies.
    data->SetInt(L"loadInBackground", 0);
    hostlib::SetCurrentScene(&scene);
    // Counts of log lines are the test's own, not what earlier tests left.
    hostlib::LogClear();
  }
  // Each case reads only the lines it logged itself.
  void SetUp() override { hostlib::LogClear(); }
  ~SourceScene() override {
    delete source;
    hostlib::SetCurrentScene(nullptr);
  }

  // Creates the source on the item, showing initialPath (none when empty).
  void Create(const std::wstring &initialPath) {
    if (!initialPath.empty())
      data->SetString(L"path", images.Expand(initialPath).c_str());
    source = CreateSource(data);
    ASSERT_NE(source, nullptr);
    scene.AddItem(element, source);
  }
  // Writes a command (its @names made real paths) and ticks once past the poll interval.
  void Command(const std::wstring &text) {
    std::wstring expanded = images.Expand(text);
    fake.WriteUtf16(kBlock, std::u16string(expanded.begin(), expanded.end()));
    source->Tick(0.03f);
  }

  FakePlatform fake;
  XElement sceneElement;
  hostlib::StandInScene scene;
  TestImages images;
  XElement *element = nullptr;
  XElement *data = nullptr;
  ImageSource *source = nullptr;
};
