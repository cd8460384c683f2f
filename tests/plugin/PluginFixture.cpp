/*
 * Gives the plugin tests their shared surroundings: the host's log as a comparable list, PNG files
 * drawn on the host's canvas, a current scene holding one source, and graphics that fail on
 * demand. SceneFixture and FailingGraphics both change global host state when constructed and put
 * it back or clear it when destroyed, so their lifetimes bound the effect.
 */
#include "tests/plugin/PluginFixture.h"

#include <cstdio>
#include <ostream>

#include "controller/Notify.h"

void PrintTo(const LogLine &line, std::ostream *out) {
  *out << (line.kind == hostlib::kLogWarning ? "warning \"" : "info \"");
  // Characters from 128 up print as '?', keeping the output plain ASCII.
  for (wchar_t c : line.text)
    *out << (c < 128 ? static_cast<char>(c) : '?');
  *out << '"';
}

std::vector<LogLine> LoggedLines() {
  std::vector<LogLine> lines;
  for (int i = 0; i < hostlib::LogCount(); ++i)
    lines.push_back({hostlib::LogLineKind(i), hostlib::LogText(i)});
  return lines;
}

// A failed assertion returns from this function only; the calling test is marked failed but runs
// on.
void WritePng(const std::string &path, int width, int height, uint32_t color) {
  hostlib::CanvasResize(width, height);
  hostlib::CanvasClear(color);
  ASSERT_TRUE(hostlib::CanvasWritePng(path.c_str())) << path;
}

SceneFixture::SceneFixture() {
  sourceElement = sceneElement.CreateElement(L"Picture");
  data = sourceElement->CreateElement(L"data");
  // Every load on the calling thread, as the source's own tests check it.
  data->SetInt(L"loadInBackground", 0);
  hostlib::SetCurrentScene(&scene);
  // Notifications start afresh and any block they open goes back through this fake.
  ReleaseNotifyState();
  hostlib::LogClear();
  hostlib::ClearDraws();
}

// This body runs before the members are destroyed, so the host lets go of the scene while it still
// exists.
SceneFixture::~SceneFixture() {
  ReleaseNotifyState();
  hostlib::SetCurrentScene(nullptr);
}

FailingGraphics::FailingGraphics(bool failTextures_, bool failShaders_)
    : real(GS), failTextures(failTextures_), failShaders(failShaders_) {
  GS = this;
}

// Nested instances must end in reverse order, as each restores the GS it found.
FailingGraphics::~FailingGraphics() {
  GS = real;
}

Shader *FailingGraphics::CreatePixelShaderFromFile(const wchar_t *path) {
  return failShaders ? nullptr : real->CreatePixelShaderFromFile(path);
}

Texture *FailingGraphics::CreateTexture(unsigned width, unsigned height, int colorFormat, const void *pixels,
                                        bool buildMipMaps, bool isStatic) {
  return failTextures ? nullptr
                      : real->CreateTexture(width, height, colorFormat, pixels, buildMipMaps, isStatic);
}

Texture *FailingGraphics::CreateTextureFromFile(const wchar_t *path, bool buildMipMaps) {
  return failTextures ? nullptr : real->CreateTextureFromFile(path, buildMipMaps);
}
