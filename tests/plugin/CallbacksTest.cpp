// Identifiers and the two host callbacks: what configuring and creating a source writes.
#include <gtest/gtest.h>

#include <ostream>

#include "common/Guid.h"
#include "plugin/Callbacks.h"
#include "tests/plugin/PluginFixture.h"

namespace {

// A platform whose CreateGuid gives one chosen value, or fails.
class ChosenGuidPlatform : public FakePlatform {
public:
  // The value is written even when the call reports failure, so a caller has to go by the result
  // and not by what it finds in out.
  bool CreateGuid(platform::Guid *out) override {
    *out = guid;
    return succeed;
  }
  platform::Guid guid = {};
  bool succeed = true;
};

struct GuidCase {
  const char *name;
  platform::Guid guid;
  const wchar_t *text;
};
// GoogleTest picks this up by argument lookup; without it a failing case would be shown as the
// struct's raw bytes.
void PrintTo(const GuidCase &c, std::ostream *out) {
  *out << c.name;
}

class FormatGuidTest : public ::testing::TestWithParam<GuidCase> {};

TEST_P(FormatGuidTest, WritesBracedUpperCaseFields) {
  ChosenGuidPlatform fake;
  fake.guid = GetParam().guid;
  String text = FormatGuid();
  EXPECT_STREQ(text.Array(), GetParam().text);
  // Two braces, four hyphens and 32 hex digits (8+4+4+4+12).
  EXPECT_EQ(text.Length(), 38u);
}

// LeadingZeros holds each field to its full width: 0xA must come out as 000A. The first two of the
// eight bytes form the fourth group, 0001, and the other six the last.
INSTANTIATE_TEST_SUITE_P(
    KnownGuids, FormatGuidTest,
    ::testing::Values(
        GuidCase{"AllFieldsWide",
                 {0x6B29FC40u, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}},
                 L"{6B29FC40-CA47-1067-B31D-00DD010662DA}"},
        GuidCase{"LeadingZeros",
                 {0x1u, 0x2, 0xA, {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xFF}},
                 L"{00000001-0002-000A-0001-0203040506FF}"}),
    CaseName());

// A failed call must leave the element without the item, since an item once written would be kept
// by later calls. A null element gives an empty string too.
TEST(EnsureGuidTest, WritesNothingWhenTheSystemGivesNoIdentifier) {
  ChosenGuidPlatform fake;
  fake.succeed = false;
  XElement element(L"data");
  EXPECT_TRUE(EnsureGuid(&element, L"guid").IsEmpty());
  EXPECT_FALSE(element.HasItem(L"guid"));
  EXPECT_TRUE(EnsureGuid(nullptr, L"guid").IsEmpty());
}

using ConfigureTest = SceneFixture;

TEST_F(ConfigureTest, AbsentElementWarnsAndFails) {
  EXPECT_FALSE(ConfigureBitmapSource(nullptr, true));
  EXPECT_EQ(LoggedLines(),
            (std::vector<LogLine>{{hostlib::kLogWarning, L"ConfigureBitmapSource: NULL element"}}));
  EXPECT_TRUE(fake.launches.empty());
}

TEST_F(ConfigureTest, CreatesDataAndBothIdentifiersThenNotifies) {
  XElement *bare = sceneElement.CreateElement(L"Bare");
  ASSERT_TRUE(ConfigureBitmapSource(bare, true));

  XElement *created = bare->GetElement(L"data");
  ASSERT_NE(created, nullptr);
  String guid = created->GetString(L"guid");
  String sceneGuid = sceneElement.GetString(L"sceneGuid");
  // The fake numbers identifiers in the order they are asked for: the source's is made first, the
  // scene's second.
  EXPECT_STREQ(guid.Array(), L"{A0000001-0B0B-0C0C-D0D1-D2D3D4D5D6D7}");
  EXPECT_STREQ(sceneGuid.Array(), L"{A0000002-0B0B-0C0C-D0D1-D2D3D4D5D6D7}");
  // Nothing but the two identifiers is written.
  EXPECT_EQ(created->NumItems(), 1u);
  // The new data element is a child and does not count as an item.
  EXPECT_EQ(bare->NumItems(), 0u);

  // The controller is told the scene first, then the source.
  ASSERT_EQ(fake.launches.size(), 1u);
  EXPECT_EQ(fake.launches[0].parameters,
            "3 4242 {A0000002-0B0B-0C0C-D0D1-D2D3D4D5D6D7} {A0000001-0B0B-0C0C-D0D1-D2D3D4D5D6D7} 2");
}

// SceneFixture is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class KeptGuidTest : public SceneFixture, public ::testing::WithParamInterface<const wchar_t *> {};

// Any text that is not empty counts as an identifier, even a single space, and lower case is not
// rewritten.
TEST_P(KeptGuidTest, ExistingIdentifiersAreKeptWhateverTheirForm) {
  data->SetString(L"guid", GetParam());
  sceneElement.SetString(L"sceneGuid", GetParam());
  ASSERT_TRUE(ConfigureBitmapSource(sourceElement, false));
  EXPECT_STREQ(data->GetString(L"guid").Array(), GetParam());
  EXPECT_STREQ(sceneElement.GetString(L"sceneGuid").Array(), GetParam());
  // Not even a discarded identifier was asked for.
  EXPECT_EQ(fake.guidCounter, 0);
}

INSTANTIATE_TEST_SUITE_P(OddValues, KeptGuidTest,
                         ::testing::Values(L"x", L"not a guid at all",
                                           L"{a0000001-0b0b-0c0c-d0d1-d2d3d4d5d6d7}", L" "));

// The boundary to the kept values above: an item that is present but empty is treated as missing.
TEST_F(ConfigureTest, EmptyIdentifierIsReplaced) {
  data->SetString(L"guid", L"");
  ASSERT_TRUE(ConfigureBitmapSource(sourceElement, false));
  EXPECT_EQ(data->GetString(L"guid").Length(), 38u);
}

TEST_F(ConfigureTest, TwoSourcesShareTheSceneIdentifier) {
  // Unlike sourceElement, this one starts without a data element, so configuring has to create it.
  XElement *second = sceneElement.CreateElement(L"Second");
  ASSERT_TRUE(ConfigureBitmapSource(sourceElement, true));
  ASSERT_TRUE(ConfigureBitmapSource(second, true));

  String firstGuid = data->GetString(L"guid");
  String secondGuid = second->GetElement(L"data")->GetString(L"guid");
  // Checked before the comparison, because an empty string and a filled one would also differ.
  EXPECT_FALSE(firstGuid.IsEmpty());
  EXPECT_FALSE(secondGuid.IsEmpty());
  EXPECT_STRNE(firstGuid.Array(), secondGuid.Array());
  // The first call makes two, source and scene; the second finds the scene's and makes only its
  // own: 2 + 1 = 3.
  EXPECT_EQ(fake.guidCounter, 3);  // one scene identifier for both
}

// Null data is refused silently, where ConfigureBitmapSource logs a warning for a null element.
TEST_F(ConfigureTest, CreateSourceWithoutDataGivesNothing) {
  EXPECT_EQ(CreateSource(nullptr), nullptr);
  EXPECT_TRUE(LoggedLines().empty());
}

}  // namespace
