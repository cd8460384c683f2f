// The controlled image source: shows the picture that the controller chose, with an
// optional colour key.
#pragma once

#include <cstdint>
#include <optional>

#include "controller/CommandBlock.h"
#include "controller/StatusBlock.h"
#include "host/OBSApi.h"
#include "image/ZorbanuBitmapImage.h"
#include "source/FileFollow.h"
#include "source/SceneItemScale.h"
#include "source/SourceLoad.h"

class VoteImageSource : public ImageSource {
public:
  // Runs on memory from MainAllocator that is already zero-filled (CreateSource); data is
  // the source's "data" element, borrowed for the source's life.
  explicit VoteImageSource(XElement *data);
  ~VoteImageSource() override;
  VoteImageSource(const VoteImageSource &) = delete;
  VoteImageSource &operator=(const VoteImageSource &) = delete;

  // The host deletes sources with delete: the memory goes back to MainAllocator.
  static void operator delete(void *memory) { Free(memory); }

  // The module's first call: background loads are taken again after StopBackgroundLoads.
  static void OpenBackgroundLoads();
  // The module's last call, after every source is gone: joins the decode worker, dropping
  // queued loads and cancelling running ones; later loads run on the calling thread.
  static void StopBackgroundLoads();

  // Releases the texture the last Tick's picture swap replaced, shows a background load
  // that is ready, plays a GIF on by the frame's seconds, reloads a watched file that
  // changed, then polls the controller's command block at most once every 20 ms of frame time.
  void Tick(float seconds) override;
  void Render(const Vect2 &position, const Vect2 &size) override;
  // The loaded picture's natural size.
  Vect2 GetSize() const override;
  // Reads every setting and reloads the picture, even when "path" did not change; a GIF
  // plays unless "playGif" is 0. The load runs in the background unless "loadInBackground"
  // is 0: the previous picture shows until the new one is ready.
  void UpdateSettings() override;
  // Plays a GIF again from its first frame, ensures both identifiers and tells the
  // controller which scene and source it serves.
  void BeginScene() override;
  void EndScene() override;

private:
  // What UpdateSettings does, for load: reads every setting and loads "path", in the
  // background where load may run there and the setting allows; ends the load at once
  // otherwise.
  void ReadSettingsAndLoad(SourceLoad load);
  // Once a load's end is known: tells follow and keeps the scene item's scale if asked.
  void LoadEnded(const SourceLoad &load);
  // Shows a background load that is ready and ends it.
  void FinishBackgroundLoad();
  // Loads the followed file again once it changed and held still, or became openable.
  void ReloadFollowedFile(float seconds);
  // Applies a new command from the controller; sizeBefore is the natural size before it.
  void PollCommandBlock(const Vect2 &sizeBefore);
  // The draw colour of the colour-keyed path: opacity in the top byte, color below it.
  uint32_t KeyedDrawColor() const;
  // Logs once per source that its colour key cannot work without its shader file.
  void WarnOnceWithoutShader();
  // Draws through colorKeyShader and loads the previous pixel shader again.
  void RenderColorKeyed(Texture *texture, float x1, float y1, float x2, float y2);

  // The picture and its natural size.
  ZorbanuBitmapImage image;
  // The "data" element, owned by the host.
  XElement *data;
  // The scene item's scale, kept across loads.
  SceneItemScale itemScale;
  // State of the command block polls.
  controller::CommandLink link;
  // What controllers read of this source's last command; freed with the source.
  controller::SourceStatus status;
  // Frame time since the last poll.
  float tickSeconds = 0.0f;
  // The file of the picture, while a failed load or "monitor" asks to follow it.
  FileFollow follow;
  // The load running in the background, if any.
  std::optional<SourceLoad> pending;

  // Settings, as the last UpdateSettings read them.
  bool useColorKey = false;
  uint32_t keyColor = 0;
  uint32_t keySimilarity = 0;  // percent
  uint32_t keyBlend = 0;       // percent
  uint32_t opacity = 0;        // percent, 0 to 100; applied on the colour-keyed path only
  uint32_t color = 0;          // sprite colour, 0xAARRGGBB

  // The colour-key pixel shader; nullptr when the host could not create it.
  Shader *colorKeyShader = nullptr;
  // Whether the missing shader was logged.
  bool shaderWarned = false;
};
