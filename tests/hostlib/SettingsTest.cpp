// The settings tree: stored values, defaults, conversion between kinds, children.
#include <gtest/gtest.h>

#include <climits>
#include <cwctype>
#include <string>
#include <vector>

#include "host/OBSApi.h"

namespace {

// Pins down how XElement stores values and child elements. A value is written by name with the
// setter of one kind and can be read with the getter of another, which converts it or gives the
// caller's default when there is nothing to convert. Items keep the place of their first set, even
// when a later set changes their kind. Children hang from the element that created them and are
// looked up by exact name among its direct children.
TEST(SettingsTest, AbsentValuesGiveTheDefault) {
  XElement element(L"data");
  EXPECT_STREQ(element.GetString(L"path", L"none").Array(), L"none");
  EXPECT_TRUE(element.GetString(L"path").IsEmpty());
  EXPECT_EQ(element.GetInt(L"opacity", 100), 100);
  EXPECT_EQ(element.GetInt(L"color", -1), -1);
  EXPECT_EQ(element.GetFloat(L"cx", 32.0f), 32.0f);
  EXPECT_FALSE(element.HasItem(L"path"));
}

// Each value is set with one kind and read back with every kind.
TEST(SettingsTest, ValuesConvertBetweenKinds) {
  struct Case {
    const char *name;
    void (*set)(XElement &);
    const wchar_t *text;
    int integer;
    float number;
  };
  const Case cases[] = {
      {"int", [](XElement &e) { e.SetInt(L"v", 42); }, L"42", 42, 42.0f},
      {"negative int", [](XElement &e) { e.SetInt(L"v", -1); }, L"-1", -1, -1.0f},
      {"text digits", [](XElement &e) { e.SetString(L"v", L"12"); }, L"12", 12, 12.0f},
      {"text with tail", [](XElement &e) { e.SetString(L"v", L" 12px"); }, L" 12px", 12, 12.0f},
      {"text decimal", [](XElement &e) { e.SetString(L"v", L"2.75"); }, L"2.75", 2, 2.75f},
      {"unsigned colour text", [](XElement &e) { e.SetString(L"v", L"4294967295"); }, L"4294967295", -1,
       4294967295.0f},
      {"float", [](XElement &e) { e.SetFloat(L"v", 2.5f); }, L"2.5", 2, 2.5f},
      {"negative float", [](XElement &e) { e.SetFloat(L"v", -7.9f); }, L"-7.9", -7, -7.9f},
      {"float tenth", [](XElement &e) { e.SetFloat(L"v", 0.1f); }, L"0.1", 0, 0.1f},
      {"huge float", [](XElement &e) { e.SetFloat(L"v", 1e20f); }, L"1e+20", 2147483647, 1e20f},
      {"not a number", [](XElement &e) { e.SetString(L"v", L"abc"); }, L"abc", 9, 9.0f},
      {"empty text", [](XElement &e) { e.SetString(L"v", L""); }, L"", 9, 9.0f},
      {"sign alone", [](XElement &e) { e.SetString(L"v", L"-x"); }, L"-x", 9, 9.0f},
      {"beyond 32 bits", [](XElement &e) { e.SetString(L"v", L"4294967296"); }, L"4294967296", INT_MAX,
       4294967296.0f},
      {"negative beyond 32 bits", [](XElement &e) { e.SetString(L"v", L"-99999999999"); }, L"-99999999999",
       INT_MIN, -99999999999.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    XElement element(L"data");
    c.set(element);
    EXPECT_STREQ(element.GetString(L"v", L"default").Array(), c.text);
    EXPECT_EQ(element.GetInt(L"v", 9), c.integer);
    EXPECT_EQ(element.GetFloat(L"v", 9.0f), c.number);
  }
}

// An integer's leading white space is the C runtime's, which on Windows holds the Unicode
// spaces as well: a scene file's number reads as the runtime reads it.
TEST(SettingsTest, IntegersSkipTheWhiteSpaceOfTheRuntime) {
  XElement element(L"data");
  for (const wchar_t space : {L'\v', L'\u00A0', L'\u3000'}) {
    const std::wstring text = std::wstring(1, space) + L"12";
    element.SetString(L"v", text.c_str());
    const int expected = std::iswspace(static_cast<wint_t>(space)) ? 12 : 9;
    EXPECT_EQ(element.GetInt(L"v", 9), expected) << "space " << static_cast<int>(space);
  }
}

// The kinds reported are 0 for text, 1 for an integer, 2 for a float and -1 where there is no
// item.
TEST(SettingsTest, SettersReplaceInPlaceAndKeepOrderAndKind) {
  XElement element(L"data");
  element.SetString(L"path", L"a.png");
  element.SetInt(L"opacity", 50);
  element.SetFloat(L"scale", 1.5f);
  element.SetInt(L"path", 3);  // replaces text with an integer, keeping its place
  element.SetString(L"opacity", L"直播");

  // Five sets on three names leave three items.
  ASSERT_EQ(element.NumItems(), 3u);
  EXPECT_STREQ(element.GetItemName(0), L"path");
  EXPECT_EQ(element.GetItemKind(0), 1);
  EXPECT_STREQ(element.GetItemName(1), L"opacity");
  EXPECT_EQ(element.GetItemKind(1), 0);
  EXPECT_STREQ(element.GetItemName(2), L"scale");
  EXPECT_EQ(element.GetItemKind(2), 2);
  EXPECT_EQ(element.GetItemName(3), nullptr);
  EXPECT_EQ(element.GetItemKind(3), -1);
  EXPECT_EQ(element.GetInt(L"path"), 3);
  EXPECT_STREQ(element.GetString(L"opacity").Array(), L"直播");

  element.RemoveItem(L"opacity");
  EXPECT_FALSE(element.HasItem(L"opacity"));
  EXPECT_EQ(element.NumItems(), 2u);
  EXPECT_EQ(element.GetInt(L"opacity", 100), 100);
  // A null text is stored as empty text and does not remove the item, so the default "x" is not
  // used.
  element.SetString(L"path", nullptr);
  EXPECT_STREQ(element.GetString(L"path", L"x").Array(), L"");
}

TEST(SettingsTest, NamesAreExact) {
  XElement element(L"data");
  element.SetInt(L"cx", 10);
  EXPECT_FALSE(element.HasItem(L"CX"));
  EXPECT_EQ(element.GetInt(L"CX", -2), -2);
  // A null name counts as absent.
  EXPECT_EQ(element.GetInt(nullptr, -2), -2);
}

TEST(SettingsTest, ChildrenKnowTheirParentAndAreFoundByName) {
  XElement scene(L"scene");
  EXPECT_EQ(scene.GetParent(), nullptr);
  EXPECT_EQ(scene.GetElement(L"Picture"), nullptr);

  XElement *first = scene.CreateElement(L"Picture");
  XElement *second = scene.CreateElement(L"直播");
  // A repeated name makes a new child and does not return the existing one. Lookup by name still
  // finds the first, so this one is reached by its index, 2.
  XElement *again = scene.CreateElement(L"Picture");
  XElement *data = first->CreateElement(L"data");

  EXPECT_STREQ(first->GetName(), L"Picture");
  EXPECT_EQ(first->GetParent(), &scene);
  EXPECT_EQ(data->GetParent(), first);
  EXPECT_EQ(data->GetParent()->GetParent(), &scene);
  EXPECT_EQ(scene.GetElement(L"Picture"), first);
  EXPECT_EQ(scene.GetElement(L"直播"), second);
  EXPECT_EQ(scene.GetElement(L"data"), nullptr);  // only direct children
  EXPECT_EQ(scene.GetElement(nullptr), nullptr);
  ASSERT_EQ(scene.NumElements(), 3u);
  EXPECT_EQ(scene.GetElementByID(2), again);
  EXPECT_EQ(scene.GetElementByID(3), nullptr);
}

// Small elements search their names and large ones index them: both find every value and
// the first child of each name, through removals and repeated names, at any size.
TEST(SettingsTest, FewAndManyMembersAreFoundAlike) {
  for (int count : {3, 7, 8, 9, 100, 1000}) {
    SCOPED_TRACE(count);
    XElement element(L"many");
    std::vector<XElement *> firsts;
    for (int i = 0; i < count; ++i) {
      const std::wstring name = L"v" + std::to_wstring(i);
      element.SetInt(name.c_str(), i);
      firsts.push_back(element.CreateElement(name.c_str()));
      element.CreateElement(name.c_str());  // a second child of the name is never the one found
    }
    for (int i = 0; i < count; i += 2)
      element.RemoveItem((L"v" + std::to_wstring(i)).c_str());
    element.SetInt(L"v1", -1);  // replaced in place

    ASSERT_EQ(element.NumItems(), static_cast<unsigned>(count / 2));
    ASSERT_EQ(element.NumElements(), static_cast<unsigned>(2 * count));
    for (int i = 0; i < count; ++i) {
      const std::wstring name = L"v" + std::to_wstring(i);
      EXPECT_EQ(element.HasItem(name.c_str()), i % 2 == 1) << i;
      if (i % 2 == 1) {
        EXPECT_EQ(element.GetInt(name.c_str()), i == 1 ? -1 : i) << i;
      }
      EXPECT_EQ(element.GetElement(name.c_str()), firsts[static_cast<size_t>(i)]) << i;
    }
    EXPECT_STREQ(element.GetItemName(0), L"v1");
    EXPECT_EQ(element.GetElement(L"absent"), nullptr);
    EXPECT_FALSE(element.HasItem(L"absent"));
    element.SetInt(L"v0", 7);  // a removed name comes back last
    EXPECT_EQ(element.GetInt(L"v0"), 7);
    EXPECT_STREQ(element.GetItemName(element.NumItems() - 1), L"v0");
  }
}

}  // namespace
