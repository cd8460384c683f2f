// The host API's class registration and current scene, and the stand-in scene's items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/OBSApi.h"
#include "hostlib/HostLib.h"

namespace {

// Exercises the class registry and current scene reached through API, and the StandInScene whose
// items are placed by settings elements. The registry and the current scene are shared by the
// whole process, so ApiTest resets them. The scene tests fill the elements first and then add
// items, which take their numbers at that moment; a later change to an element reaches its item
// through Update or RefreshItems. CreateNothing and ConfigureNothing are registered just so that
// their addresses can be compared.
ImageSource *CreateNothing(XElement *) {
  return nullptr;
}
bool ConfigureNothing(XElement *, bool) {
  return true;
}

// Clearing first keeps classes registered earlier in the process out of the counts. Resetting the
// scene afterwards keeps a later test from seeing this test's scene.
class ApiTest : public ::testing::Test {
protected:
  ApiTest() { hostlib::ClearSourceClasses(); }
  ~ApiTest() override {
    hostlib::ClearSourceClasses();
    hostlib::SetCurrentScene(nullptr);
  }
};

TEST_F(ApiTest, RegisteredClassesKeepCopiesOfTheirNames) {
  wchar_t className[] = L"QuendrixZorbanu直播Kudovane源插件";
  wchar_t displayName[] = L"直播";
  API->RegisterImageSourceClass(className, displayName, CreateNothing, ConfigureNothing);
  API->RegisterImageSourceClass(L"Other", L"Other source", nullptr, nullptr);
  // Changes the caller's arrays after registration. If the registry had kept the pointers, the
  // names read below would begin with X.
  className[0] = L'X';
  displayName[0] = L'X';

  ASSERT_EQ(hostlib::SourceClassCount(), 2);
  const hostlib::SourceClass *first = hostlib::GetSourceClass(0);
  EXPECT_STREQ(first->className, L"QuendrixZorbanu直播Kudovane源插件");
  EXPECT_STREQ(first->displayName, L"直播");
  EXPECT_EQ(first->create, &CreateNothing);
  EXPECT_EQ(first->configure, &ConfigureNothing);
  EXPECT_EQ(hostlib::FindSourceClass(L"QuendrixZorbanu直播Kudovane源插件"), first);
  EXPECT_EQ(hostlib::FindSourceClass(L"Other"), hostlib::GetSourceClass(1));
  // Class names are matched with their case, so "other" does not find "Other".
  EXPECT_EQ(hostlib::FindSourceClass(L"other"), nullptr);
  EXPECT_EQ(hostlib::GetSourceClass(2), nullptr);
  EXPECT_EQ(hostlib::GetSourceClass(-1), nullptr);

  hostlib::ClearSourceClasses();
  EXPECT_EQ(hostlib::SourceClassCount(), 0);
}

TEST_F(ApiTest, CurrentSceneIsTheOneSetUntilItGoesAway) {
  XElement sceneElement(L"scene");
  EXPECT_EQ(API->GetScene(), nullptr);
  {
    // The inner block destroys the scene while it is still the current one. Nothing in the test
    // unsets it, so the null seen afterwards comes from the scene's own end.
    hostlib::StandInScene scene(&sceneElement);
    hostlib::SetCurrentScene(&scene);
    EXPECT_EQ(API->GetScene(), &scene);
    EXPECT_EQ(scene.GetSceneElement(), &sceneElement);
  }
  EXPECT_EQ(API->GetScene(), nullptr);
}

// Records the calls the scene makes.
class RecordingSource : public ImageSource {
public:
  void Tick(float seconds) override { ticks.push_back(seconds); }
  void Render(const Vect2 &position, const Vect2 &size) override { renders.push_back({position, size}); }
  // Deliberately unlike the 64 by 48 of the item, so a scene that rendered with the source's own
  // size would be noticed.
  Vect2 GetSize() const override { return Vect2(1, 1); }

  struct Placement {
    Vect2 position, size;
  };
  std::vector<float> ticks;
  std::vector<Placement> renders;
};

// A scene with two items: "Picture" at (10, 20) sized 64 by 48 from floats, "直播" from ints.
class StandInSceneTest : public ::testing::Test {
protected:
  // The numbers must be in the elements before AddItem, which reads them. The second element has
  // no "y", which tests the default, and its item has no source, which tests that a null one is
  // accepted.
  StandInSceneTest() {
    picture = sceneElement.CreateElement(L"Picture");
    picture->SetFloat(L"x", 10.0f);
    picture->SetFloat(L"y", 20.5f);
    picture->SetFloat(L"cx", 64.0f);
    picture->SetFloat(L"cy", 48.0f);
    other = sceneElement.CreateElement(L"直播");
    other->SetInt(L"x", 1);
    other->SetInt(L"cx", 5);
    other->SetInt(L"cy", 6);
    scene.AddItem(picture, &pictureSource);
    scene.AddItem(other, nullptr);
  }

  // Declared before scene, as is pictureSource, because members are destroyed in reverse order:
  // the scene goes first, while what it points to still exists.
  XElement sceneElement{L"scene"};
  XElement *picture;
  XElement *other;
  RecordingSource pictureSource;
  hostlib::StandInScene scene{&sceneElement};
};

// Exact comparison is enough because the numbers used, such as 20.5 and 7.5, have exact float
// forms.
void ExpectVect(const Vect2 &got, float x, float y) {
  EXPECT_EQ(got.x, x);
  EXPECT_EQ(got.y, y);
}

TEST_F(StandInSceneTest, ItemsTakePlaceAndSizeFromTheirElements) {
  ASSERT_EQ(scene.ItemCount(), 2);
  EXPECT_EQ(scene.ItemElement(0), picture);
  EXPECT_EQ(scene.ItemSource(0), &pictureSource);
  EXPECT_EQ(scene.ItemSource(1), nullptr);
  ExpectVect(scene.ItemPosition(0), 10.0f, 20.5f);
  ExpectVect(scene.ItemSize(0), 64.0f, 48.0f);
  // The missing "y" counts as 0.
  ExpectVect(scene.ItemPosition(1), 1.0f, 0.0f);
  ExpectVect(scene.ItemSize(1), 5.0f, 6.0f);
  // One past the last item gives a null element and a zero size.
  EXPECT_EQ(scene.ItemElement(2), nullptr);
  ExpectVect(scene.ItemSize(2), 0.0f, 0.0f);
}

TEST_F(StandInSceneTest, ItemsAreFoundByElementName) {
  SceneItem *item = scene.GetSceneItem(L"直播");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetElement(), other);
  EXPECT_EQ(scene.GetSceneItem(L"Picture")->GetElement(), picture);
  EXPECT_EQ(scene.GetSceneItem(L"picture"), nullptr);
  EXPECT_EQ(scene.GetSceneItem(L"data"), nullptr);
  EXPECT_EQ(scene.GetSceneItem(nullptr), nullptr);
}

TEST_F(StandInSceneTest, UpdateAppliesTheNewSizeOnly) {
  picture->SetInt(L"cx", 100);
  picture->SetInt(L"cy", 75);
  // Changed along with the size to show that Update leaves the position alone.
  picture->SetInt(L"x", 99);
  // Until Update is called the item keeps the size it was added with.
  ExpectVect(scene.ItemSize(0), 64.0f, 48.0f);

  scene.GetSceneItem(L"Picture")->Update();
  ExpectVect(scene.ItemSize(0), 100.0f, 75.0f);
  ExpectVect(scene.ItemPosition(0), 10.0f, 20.5f);
  EXPECT_EQ(scene.UpdateCount(0), 1);
  EXPECT_EQ(scene.UpdateCount(1), 0);
}

// Unlike Update, this rereads the position as well, so "x" becomes 99. The result is the number of
// items, while RefreshCount counts the calls.
TEST_F(StandInSceneTest, RefreshItemsRereadsPlaceAndSizeOfEveryItem) {
  picture->SetInt(L"x", 99);
  other->SetFloat(L"cy", 7.5f);
  EXPECT_EQ(scene.RefreshItems(), 2);
  EXPECT_EQ(scene.RefreshCount(), 1);
  ExpectVect(scene.ItemPosition(0), 99.0f, 20.5f);
  ExpectVect(scene.ItemSize(1), 5.0f, 7.5f);
}

TEST_F(StandInSceneTest, TickAndRenderReachEverySource) {
  // The second item has no source, so both passes must step over it.
  scene.TickAll(0.25f);
  scene.RenderAll();
  EXPECT_EQ(pictureSource.ticks, std::vector<float>{0.25f});
  ASSERT_EQ(pictureSource.renders.size(), 1u);
  ExpectVect(pictureSource.renders[0].position, 10.0f, 20.5f);
  ExpectVect(pictureSource.renders[0].size, 64.0f, 48.0f);
}

}  // namespace
