// The two callers of NotifyController together: configuring a source and starting its
// scene close together notify the controller once.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "controller/Notify.h"
#include "host/OBSApi.h"
#include "hostlib/HostLib.h"
#include "plugin/Callbacks.h"
#include "tests/support/FakePlatform.h"

namespace {

// Drives the two ways of reaching the controller one after the other on a fake clock: configuring
// a source, then beginning the scene with a source made from the same settings. A row gives the
// seconds between them and the launches that must result, since a second request less than two
// seconds after the first is dropped. The throttle outlives a test, so the fixture releases it
// before and after.
struct CallerCase {
  const char *name;
  int secondsToSceneStart;
  size_t launches;
};
// The test framework finds this by the argument's type and shows the row's name in its messages.
void PrintTo(const CallerCase &row, std::ostream *out) {
  *out << row.name;
}

// The identifiers are ASCII.
std::string Narrow(const String &text) {
  std::wstring wide = text.Array();
  return std::string(wide.begin(), wide.end());
}

class NotifyCallersTest : public ::testing::TestWithParam<CallerCase> {
protected:
  void SetUp() override {
    ReleaseNotifyState();
    hostlib::LogClear();
  }
  void TearDown() override { ReleaseNotifyState(); }

  FakePlatform fake;
  XElement sceneElement{L"scene"};
};

TEST_P(NotifyCallersTest, ConfigureThenSceneStartNotifyOnceWithinTwoSeconds) {
  const CallerCase &row = GetParam();
  XElement *sourceElement = sceneElement.CreateElement(L"Picture");

  fake.now = 5000;
  ASSERT_TRUE(ConfigureBitmapSource(sourceElement, true));
  // The test created just "Picture"; configuring it added this child, which holds the source's
  // identifier.
  XElement *data = sourceElement->GetElement(L"data");
  ASSERT_NE(data, nullptr);
  std::unique_ptr<ImageSource> source(CreateSource(data));
  ASSERT_NE(source, nullptr);
  // From 5000, a start at 5001 is dropped and one at 5002 launches again.
  fake.now = 5000 + row.secondsToSceneStart;
  source->BeginScene();

  ASSERT_EQ(fake.launches.size(), row.launches);
  // Both callers name the same scene and source.
  std::string expected = "3 4242 " + Narrow(sceneElement.GetString(L"sceneGuid")) + " " +
                         Narrow(data->GetString(L"guid")) + " 2";
  for (const FakePlatform::Launch &launch : fake.launches)
    EXPECT_EQ(launch.parameters, expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, NotifyCallersTest,
                         ::testing::Values(CallerCase{"SameSecond", 0, 1}, CallerCase{"NextSecond", 1, 1},
                                           CallerCase{"TwoSecondsLater", 2, 2}),
                         [](const ::testing::TestParamInfo<CallerCase> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
