// A scene-level element -> source element -> "data" tree with a stand-in scene made current,
// the fake platform, and helpers to read the host's log and make picture files.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/OBSApi.h"
#include "hostlib/HostLib.h"
#include "tests/support/FakePlatform.h"

// One log line as the host recorded it.
struct LogLine {
  int kind;  // hostlib::kLogInfo or kLogWarning
  std::wstring text;
  bool operator==(const LogLine &other) const { return kind == other.kind && text == other.text; }
};
void PrintTo(const LogLine &line, std::ostream *out);

// Lines logged since the last hostlib::LogClear.
std::vector<LogLine> LoggedLines();

// Writes a width by height PNG of one colour (0xAARRGGBB) at path (UTF-8).
void WritePng(const std::string &path, int width, int height, uint32_t color);

// Names each case of a table after its name field.
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case> &info) const {
    return info.param.name;
  }
};

// Deletes sources as the host does: through the virtual destructor and the class's delete.
using SourcePtr = std::unique_ptr<ImageSource>;

class SceneFixture : public ::testing::Test {
protected:
  SceneFixture();
  ~SceneFixture() override;

  FakePlatform fake;
  XElement sceneElement{L"scene"};
  hostlib::StandInScene scene{&sceneElement};
  XElement *sourceElement;  // named "Picture"
  XElement *data;
};

// Forwards to the host's graphics, failing texture or shader creation on demand, while alive.
class FailingGraphics : public GraphicsSystem {
public:
  FailingGraphics(bool failTextures, bool failShaders);
  ~FailingGraphics() override;

  Shader *CreatePixelShaderFromFile(const wchar_t *path) override;
  Texture *CreateTexture(unsigned width, unsigned height, int colorFormat, const void *pixels,
                         bool buildMipMaps, bool isStatic) override;
  Texture *CreateTextureFromFile(const wchar_t *path, bool buildMipMaps) override;
  Shader *GetCurrentPixelShader() override { return real->GetCurrentPixelShader(); }
  void LoadPixelShader(Shader *shader) override { real->LoadPixelShader(shader); }
  void DrawSprite(Texture *texture, uint32_t color, float x1, float y1, float x2, float y2) override {
    real->DrawSprite(texture, color, x1, y1, x2, y2);
  }

private:
  GraphicsSystem *real;
  bool failTextures, failShaders;
};
