#include "source/VoteImageSource.h"

#include "common/Guid.h"
#include "controller/Notify.h"

VoteImageSource::VoteImageSource(XElement *data_) : data(data_) {
  UpdateSettings();
  colorKeyShader = GS->CreatePixelShaderFromFile(L"shaders\\ColorKey_RGB.pShader");
  Log(L"Using bitmap image");
}

void VoteImageSource::UpdateSettings() {
  ReadSettingsAndLoad(FileFollow::Cause::Settings);
}

void VoteImageSource::ReadSettingsAndLoad(FileFollow::Cause cause) {
  EnsureGuid(SceneElementOf(data), L"sceneGuid");
  String path = data->GetString(L"path", L"");
  image.SetPath(path);
  image.SetPlayGif(data->GetInt(L"playGif", 1) != 0);
  follow.LoadStarting(path, cause);
  image.Init();

  opacity = static_cast<uint32_t>(data->GetInt(L"opacity", 100));
  if (opacity > 100)
    opacity = 100;
  color = static_cast<uint32_t>(data->GetInt(L"color", -1));

  useColorKey = data->GetInt(L"useColorKey", 0) != 0;
  keyColor = static_cast<uint32_t>(data->GetInt(L"keyColor", -1));
  keySimilarity = static_cast<uint32_t>(data->GetInt(L"keySimilarity", 10));
  keyBlend = static_cast<uint32_t>(data->GetInt(L"keyBlend", 0));

  const bool monitor = data->GetInt(L"monitor", 0) == 1;
  follow.LoadFinished(image.LoadFailed(), monitor);
}

void VoteImageSource::Tick(float seconds) {
  image.Advance(seconds);
  ReloadFollowedFile(seconds);
  Vect2 sizeBefore = GetSize();
  tickSeconds += seconds;
  if (!(tickSeconds * 1000.0f > 20.0f))
    return;
  tickSeconds = 0.0f;
  PollCommandBlock(sizeBefore);
}

void VoteImageSource::ReloadFollowedFile(float seconds) {
  if (!follow.Tick(seconds))
    return;
  Log(L"VoteImageSource: '%s' changed, loading it again", follow.Path().Array());
  Vect2 sizeBefore = GetSize();
  const bool rescale = follow.ReloadRescales();
  ReadSettingsAndLoad(FileFollow::Cause::Watch);
  if (rescale)
    KeepSceneItemScale(sizeBefore);
}

void VoteImageSource::PollCommandBlock(const Vect2 &sizeBefore) {
  XElement *sceneElement = SceneElementOf(data);
  if (!sceneElement)
    return;
  String path;
  if (!controller::ReadNewCommand(sceneElement, link, &path))
    return;
  data->SetString(L"path", path);
  const bool hinted = link.resizeHintA != 0 || link.resizeHintB != 0;
  ReadSettingsAndLoad(hinted ? FileFollow::Cause::CommandWithHints : FileFollow::Cause::Command);
  if (hinted)
    KeepSceneItemScale(sizeBefore);
}

void VoteImageSource::KeepSceneItemScale(const Vect2 &sizeBefore) {
  Vect2 sizeNow = GetSize();
  if (sizeNow.x == sizeBefore.x && sizeNow.y == sizeBefore.y)
    return;
  XElement *sourceElement = SourceElementOf(data);
  controller::RescaleSceneItem(sourceElement, static_cast<int>(sizeNow.x), static_cast<int>(sizeNow.y));
  controller::ApplySceneItemSize(sourceElement);
}

void VoteImageSource::Render(const Vect2 &position, const Vect2 &size) {
  Texture *texture = image.GetTexture();
  if (!texture)
    return;
  float x1 = position.x, y1 = position.y;
  float x2 = position.x + size.x, y2 = position.y + size.y;

  if (useColorKey && colorKeyShader) {
    RenderColorKeyed(texture, x1, y1, x2, y2);
    return;
  }
  // Without its shader a colour-keyed source still shows, at its opacity.
  uint32_t drawColor = useColorKey ? KeyedDrawColor() : (color | 0xFF000000u);
  GS->DrawSprite(texture, drawColor, x1, y1, x2, y2);
}

uint32_t VoteImageSource::KeyedDrawColor() const {
  uint32_t alpha = opacity * 255 / 100;
  return (alpha << 24) | (color & 0x00FFFFFFu);
}

void VoteImageSource::RenderColorKeyed(Texture *texture, float x1, float y1, float x2, float y2) {
  Shader *previous = GS->GetCurrentPixelShader();
  GS->LoadPixelShader(colorKeyShader);
  colorKeyShader->SetColor(colorKeyShader->GetParameter(2), keyColor);
  colorKeyShader->SetFloat(colorKeyShader->GetParameter(3), static_cast<float>(keySimilarity) * 0.01f);
  colorKeyShader->SetFloat(colorKeyShader->GetParameter(4), static_cast<float>(keyBlend) * 0.01f);
  GS->DrawSprite(texture, KeyedDrawColor(), x1, y1, x2, y2);
  GS->LoadPixelShader(previous);
}

Vect2 VoteImageSource::GetSize() const {
  return image.GetSize();
}

void VoteImageSource::BeginScene() {
  image.Restart();
  String guid = EnsureGuid(data, L"guid");
  String sceneGuid = EnsureGuid(SceneElementOf(data), L"sceneGuid");
  NotifyController(guid, sceneGuid);
}

void VoteImageSource::EndScene() {}

VoteImageSource::~VoteImageSource() {
  if (colorKeyShader)
    colorKeyShader->Release();
  follow.Stop();
  image.Release();
  controller::CloseCommandLink(link);
}
