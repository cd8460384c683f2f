// Scene data between JSON text and the host's element tree.
#include <gtest/gtest.h>

#include <string>

#include "host/OBSApi.h"
#include "hostapp/SceneFile.h"

namespace {

using hostapp::SceneFromJson;

// The scene's JSON text; a failure names what was refused.
std::string SceneToJson(const XElement &scene) {
  std::string text, error;
  EXPECT_TRUE(hostapp::SceneToJson(scene, text, error)) << error;
  return text;
}

// Every kind of value, both 32-bit integer limits, Chinese names and texts, nesting and
// an empty element, in the pretty-printed form the host writes (values before elements).
const char kScene[] = R"({
  "sceneGuid": "{0A1B2C3D-0000-4000-8000-00000000000F}",
  "z": 1e-07,
  "Quendrix直播": {
    "class": "QuendrixZorbanu直播Kudovane源插件",
    "x": -3,
    "y": 2147483647,
    "low": -2147483648,
    "scale": 0.1,
    "whole": 2.0,
    "cx": 32,
    "data": {
      "path": "图片/a.png",
      "empty": {}
    }
  }
}
)";

TEST(SceneFileTest, RoundTripKeepsKindsOrderAndText) {
  std::string error;
  std::unique_ptr<XElement> scene = SceneFromJson(kScene, error);
  ASSERT_NE(scene, nullptr) << error;

  EXPECT_STREQ(scene->GetName(), L"scene");
  ASSERT_EQ(scene->NumElements(), 1u);
  XElement *source = scene->GetElement(L"Quendrix直播");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->GetParent(), scene.get());
  EXPECT_STREQ(source->GetString(L"class").Array(), L"QuendrixZorbanu直播Kudovane源插件");
  EXPECT_EQ(source->GetInt(L"x"), -3);
  EXPECT_EQ(source->GetInt(L"low"), -2147483647 - 1);
  EXPECT_FLOAT_EQ(source->GetFloat(L"scale"), 0.1f);
  const int kinds[] = {0, 1, 1, 1, 2, 2, 1};
  ASSERT_EQ(source->NumItems(), 7u);
  for (unsigned i = 0; i < 7; ++i) {
    EXPECT_EQ(source->GetItemKind(i), kinds[i]) << i;
  }
  XElement *data = source->GetElement(L"data");
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(data->GetString(L"path").Array(), L"图片/a.png");
  ASSERT_NE(data->GetElement(L"empty"), nullptr);

  EXPECT_EQ(SceneToJson(*scene), kScene);
}

TEST(SceneFileTest, ValuesAPluginSetAreWrittenInTheirKind) {
  XElement scene(L"scene");
  XElement *source = scene.CreateElement(L"Kudovane");
  source->SetInt(L"cx", 640);
  source->SetFloat(L"ratio", 1.25f);
  source->CreateElement(L"data")->SetString(L"guid", L"{G}");
  EXPECT_EQ(SceneToJson(scene),
            "{\n  \"Kudovane\": {\n    \"cx\": 640,\n    \"ratio\": 1.25,\n"
            "    \"data\": {\n      \"guid\": \"{G}\"\n    }\n  }\n}\n");
}

// A tree whose element holds a name twice, among its values and child elements, is not
// written: the loader would refuse the file, and one of the two would be lost.
TEST(SceneFileTest, NameGivenTwiceInOneElementIsNotWritten) {
  struct Case {
    const char *name;
    void (*fill)(XElement &source);
    const char *member;
  };
  const Case cases[] = {
      {"value and element",
       [](XElement &source) {
         source.SetInt(L"a", 1);
         source.CreateElement(L"a");
       },
       "/s/a"},
      {"two elements",
       [](XElement &source) {
         source.CreateElement(L"b");
         source.CreateElement(L"b")->SetInt(L"x", 1);
       },
       "/s/b"},
      {"two values one in UTF-8",
       [](XElement &source) {
         source.SetInt(L"c\xD800", 1);
         source.SetInt(L"c\xDC00", 2);
       },
       "/s/c\xEF\xBF\xBD"},
      {"value and element one in UTF-8",
       [](XElement &source) {
         source.SetInt(L"d\xDBFF", 1);
         source.CreateElement(L"d\xDFFF");
       },
       "/s/d\xEF\xBF\xBD"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    XElement scene(L"scene");
    c.fill(*scene.CreateElement(L"s"));
    std::string text, error;
    EXPECT_FALSE(hostapp::SceneToJson(scene, text, error));
    EXPECT_EQ(error, std::string("member '") + c.member + "' is given twice in one object");
  }
}

struct RejectCase {
  const char *text;
  const char *reason;  // part of the error
};

TEST(SceneFileTest, RejectsTextThatIsNoSceneData) {
  const RejectCase cases[] = {
      {"", ""},
      {"{\"a\": 1", ""},
      {"{\"a\": 1} trailing", ""},
      {"[]", "not a JSON object"},
      {"\"scene\"", "not a JSON object"},
      {"{\"on\": true}", "/on"},
      {"{\"none\": null}", "/none"},
      {"{\"list\": [1]}", "/list"},
      {"{\"big\": 2147483648}", "/big"},
      {"{\"small\": -2147483649}", "/small"},
      {"{\"s\": {\"data\": {\"flag\": false}}}", "/s/data/flag"},
      {"{\"a\": 1, \"b\": 2, \"a\": \"two\"}", "member '/a' is given twice in one object"},
      {"{\"s\": {}, \"s\": {\"x\": 1}}", "member '/s' is given twice in one object"},
      {"{\"s\": {\"x\": 1, \"x\": {}}}", "member '/s/x' is given twice in one object"},
      {"{\"z\": 1e-300}", "member '/z' is a number a 32-bit float cannot hold"},
      {"{\"z\": -1e-46}", "member '/z' is a number a 32-bit float cannot hold"},
  };
  for (const RejectCase &c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_EQ(SceneFromJson(c.text, error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// Text that is no JSON at all is told by line and column, counted in characters, and
// what stands there; never in the JSON library's own words.
TEST(SceneFileTest, SyntaxErrorsNameLineAndColumn) {
  const RejectCase cases[] = {
      {"", "the file holds no JSON"},
      {" \r\n\t\n", "the file holds no JSON"},
      {"{\"a\": x}", "JSON syntax error at line 1, column 7: 'x' cannot stand there"},
      {"{\n  \"a\": 1,\n  \"b\" 2\n}", "JSON syntax error at line 3, column 7: '2' cannot stand there"},
      {"{\"图片\": \"图\" x}", "JSON syntax error at line 1, column 12: 'x' cannot stand there"},
      {"{\"a\": 1}}", "JSON syntax error at line 1, column 9: '}' cannot stand there"},
      {"{\"class\" \"NoSuchClass\"}",
       "JSON syntax error at line 1, column 10: '\"NoSuchClass\"' cannot stand there"},
      {"{a: 1}", "JSON syntax error at line 1, column 2: 'a' cannot stand there"},
      {"{\"list\": [1,, 2]}", "JSON syntax error at line 1, column 13: ',' cannot stand there"},
      {"{\"s\": {\"on\": true}, \"b\" 1}", "JSON syntax error at line 1, column 25: '1' cannot stand there"},
      {"{\"a\": {\"b\": 1}}   trailing", "JSON syntax error at line 1, column 19: 'tra' cannot stand there"},
      {"{\"a\": 1}\nnull x", "JSON syntax error at line 2, column 1: 'null' cannot stand there"},
      {"{\"a\": tru}", "JSON syntax error at line 1, column 7: 'tru}' cannot stand there"},
      {"{\"a\": 1 2}", "JSON syntax error at line 1, column 9: '2' cannot stand there"},
      {"{\"Other\": {\"class\": ",
       "the JSON ends early, at line 1, column 21 (a value or a closing '}' is missing)"},
      {"{\n  \"a\": {\n", "the JSON ends early, at line 3, column 1 (a value or a closing '}' is missing)"},
  };
  for (const RejectCase &c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_EQ(SceneFromJson(c.text, error), nullptr);
    EXPECT_EQ(error, c.reason);
  }
}

// Elements nested deeper than the loader reads back are refused, the deepest one named;
// the top level counts as the first.
TEST(SceneFileTest, ElementsNestedDeeperThanTheLoaderReadsAreNotWritten) {
  XElement scene(L"scene");
  XElement *element = &scene;
  std::string path;
  for (int depth = 2; depth <= 64; ++depth) {
    element = element->CreateElement(L"a");
    path += "/a";
  }
  std::string text, error;
  ASSERT_TRUE(hostapp::SceneToJson(scene, text, error)) << error;
  ASSERT_NE(SceneFromJson(text, error), nullptr) << error;

  element->CreateElement(L"a");
  EXPECT_FALSE(hostapp::SceneToJson(scene, text, error));
  EXPECT_EQ(error, "member '" + path + "/a' nests objects deeper than 64 levels");
}

}  // namespace
