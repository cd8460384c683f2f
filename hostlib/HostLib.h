// Control of the stand-in host library, for the host program and tests. Plugins never
// include this: they see only the declarations under host/.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../host/OBSApi.h"

namespace hostlib {

// ---- log ----
enum LogKind : int { kLogInfo = 0, kLogWarning = 1 };
// The last 1000 lines logged since the last LogClear, oldest first; a text stays valid until
// LogClear or until 1000 newer lines are logged.
HOST_EXPORT int LogCount();
HOST_EXPORT const wchar_t *LogText(int index);
HOST_EXPORT int LogLineKind(int index);
HOST_EXPORT void LogClear();
// Called with each line right after it is logged, on the logging thread; nullptr for none.
// For tests that look at what holds at the moment a line is written.
using LogWatcher = void (*)(const wchar_t *line, int kind, void *context);
HOST_EXPORT void LogWatch(LogWatcher watcher, void *context);
// Where lines also go: standard error (on by default) and a UTF-8 file (none by default).
HOST_EXPORT void LogToStderr(bool on);
HOST_EXPORT bool LogToFile(const char *path);
// The formatting Log and AppWarning use, into out (always terminated); returns the length.
HOST_EXPORT int FormatWide(wchar_t *out, int capacity, const wchar_t *format, ...);

// ---- files ----
// Bytes that XFile::Read returned in this process so far, the host's own reads of image
// and shader files included.
HOST_EXPORT uint64_t FileBytesRead();

// ---- graphics ----
HOST_EXPORT int LiveTextures();
HOST_EXPORT int LiveShaders();
// How a texture was made: 0 from pixels, 1 from an image file.
HOST_EXPORT int TextureOrigin(const Texture *texture);
// The texture's pixels, 4 bytes each (red, green, blue, alpha), rows top to bottom.
HOST_EXPORT const uint8_t *TexturePixels(const Texture *texture);

// Texture storage: a released texture's bytes are kept, up to the budget (256 MB at first;
// the oldest go first), for the next texture of a similar size. Blocks under 64 KB are not kept.
struct TextureStorageCounts {
  uint64_t fresh;     // textures given new storage
  uint64_t reused;    // textures given a kept block
  size_t keptBlocks;  // blocks kept now
  size_t keptBytes;
  size_t budget;
};
HOST_EXPORT void GetTextureStorageCounts(TextureStorageCounts *out);
// Gives back kept blocks beyond bytes at once; 0 keeps none.
HOST_EXPORT void SetTextureStorageBudget(size_t bytes);

// One DrawSprite call as it was made, with the pixel shader then loaded and its parameters.
// The last 4096 calls since the last ClearDraws are kept, oldest first.
struct DrawRecord {
  const Texture *texture;
  uint32_t color;
  float x1, y1, x2, y2;
  const Shader *shader;
  uint32_t paramColor[8];
  float paramFloat[8];
};
HOST_EXPORT int DrawCount();
HOST_EXPORT bool GetDraw(int index, DrawRecord *out);
HOST_EXPORT void ClearDraws();

// The canvas DrawSprite blends onto: RGBA, 4 bytes a pixel, opaque.
HOST_EXPORT void CanvasResize(int width, int height);
HOST_EXPORT void CanvasClear(uint32_t color);
HOST_EXPORT int CanvasWidth();
HOST_EXPORT int CanvasHeight();
HOST_EXPORT const uint8_t *CanvasPixels();
HOST_EXPORT bool CanvasWritePng(const char *path);

// ---- registered source classes ----
struct SourceClass {
  const wchar_t *className;
  const wchar_t *displayName;
  CREATEIMAGESOURCEPROC create;
  CONFIGIMAGESOURCEPROC configure;
};
HOST_EXPORT int SourceClassCount();
HOST_EXPORT const SourceClass *GetSourceClass(int index);
HOST_EXPORT const SourceClass *FindSourceClass(const wchar_t *className);
HOST_EXPORT void ClearSourceClasses();

// ---- scenes ----
// A scene over a scene-level element: one item per source element added. Items read
// their position from "x"/"y" and their size from "cx"/"cy".
class HOST_EXPORT StandInScene : public Scene {
public:
  explicit StandInScene(XElement *sceneElement);
  ~StandInScene() override;
  StandInScene(const StandInScene &) = delete;
  StandInScene &operator=(const StandInScene &) = delete;

  XElement *GetSceneElement() const;
  // Adds an item for a source element; source may be nullptr. The scene does not own source.
  void AddItem(XElement *element, ImageSource *source);
  int ItemCount() const;
  XElement *ItemElement(int index) const;
  ImageSource *ItemSource(int index) const;
  Vect2 ItemPosition(int index) const;
  Vect2 ItemSize(int index) const;
  // Calls of RefreshItems and of each item's Update so far.
  int RefreshCount() const;
  int UpdateCount(int index) const;

  // Every source's Tick, then every source's Render at its item's place and size.
  void TickAll(float seconds);
  void RenderAll();

  SceneItem *GetSceneItem(const wchar_t *name) override;
  int RefreshItems() override;

private:
  struct Impl;
  Impl *impl_;
};

// The scene API->GetScene() returns; nullptr for none.
HOST_EXPORT void SetCurrentScene(Scene *scene);

}  // namespace hostlib
