#include "source/VoteImageSource.h"

#include "common/Guid.h"
#include "controller/Notify.h"
#include "image/worker/DecodeWorker.h"

static const wchar_t kColorKeyShaderFile[] = L"shaders\\ColorKey_RGB.pShader";

// The first load stays on this thread: the source is drawn from its first frame.
VoteImageSource::VoteImageSource(XElement *data_) : data(data_), itemScale(data_) {
  ReadSettingsAndLoad(SourceLoad::OfSettings(Vect2(), RunsOn::kCallingThread));
  colorKeyShader = GS->CreatePixelShaderFromFile(kColorKeyShaderFile);
  Log(L"Using bitmap image");
  WarnOnceWithoutShader();
}

void VoteImageSource::UpdateSettings() {
  ReadSettingsAndLoad(SourceLoad::OfSettings(GetSize(), RunsOn::kWorker));
  WarnOnceWithoutShader();
}

// Called after each settings update too, as the colour key may be turned on later; the flag keeps
// it to one warning per source.
void VoteImageSource::WarnOnceWithoutShader() {
  if (!useColorKey || colorKeyShader || shaderWarned)
    return;
  shaderWarned = true;
  AppWarning(L"VoteImageSource: no colour key, the host could not create the shader '%s'",
             kColorKeyShaderFile);
}

void VoteImageSource::ReadSettingsAndLoad(SourceLoad load) {
  EnsureGuid(SceneElementOf(data), L"sceneGuid");
  load.path = data->GetString(L"path", L"");
  load.monitor = data->GetInt(L"monitor", 0) == 1;
  // A load still pending will never show: the item's scale goes on as if it had.
  if (pending)
    load = itemScale.Superseding(*pending, load);
  pending.reset();
  LoadOptions options;
  options.playAnimation = data->GetInt(L"playGif", 1) != 0;
  follow.LoadStarting(load.path);
  const bool background = data->GetInt(L"loadInBackground", 1) != 0;
  options.frames = background ? RunsOn::kWorker : RunsOn::kCallingThread;
  options.load = background ? load.runsOn : RunsOn::kCallingThread;
  status.LoadStarted(SceneElementOf(data), data, link.lastCommandId, load.path);
  const bool ended = image.Load(load.path, options);

  opacity = static_cast<uint32_t>(data->GetInt(L"opacity", 100));
  if (opacity > 100)
    opacity = 100;
  color = static_cast<uint32_t>(data->GetInt(L"color", -1));

  useColorKey = data->GetInt(L"useColorKey", 0) != 0;
  keyColor = static_cast<uint32_t>(data->GetInt(L"keyColor", -1));
  keySimilarity = static_cast<uint32_t>(data->GetInt(L"keySimilarity", 10));
  keyBlend = static_cast<uint32_t>(data->GetInt(L"keyBlend", 0));

  if (!ended) {
    pending = load;
    return;
  }
  LoadEnded(load);
}

void VoteImageSource::LoadEnded(const SourceLoad &load) {
  status.LoadEnded(image.LoadFailed(), GetSize());
  follow.LoadFinished(load, image.LoadFailed());
  itemScale.LoadShown(load, GetSize());
}

void VoteImageSource::Tick(float seconds) {
  // What this Tick gives the worker starts once it returns.
  const DeferredStarts afterTick;
  image.ReleaseRetired();
  FinishBackgroundLoad();
  image.Advance(seconds);
  if (!pending)
    ReloadFollowedFile(seconds);
  Vect2 sizeBefore = GetSize();
  tickSeconds += seconds;
  // Frame time adds up to more than 20 ms between polls: at 16.7 ms a frame, every second Tick
  // polls. The excess is dropped.
  if (!(tickSeconds * 1000.0f > 20.0f))
    return;
  tickSeconds = 0.0f;
  PollCommandBlock(sizeBefore);
}

void VoteImageSource::FinishBackgroundLoad() {
  if (!image.FinishLoad() || !pending)
    return;
  // Copied out first, since the reset destroys the held value.
  const SourceLoad ended = *pending;
  pending.reset();
  LoadEnded(ended);
}

void VoteImageSource::ReloadFollowedFile(float seconds) {
  if (!follow.Tick(seconds))
    return;
  const SourceLoad &followed = follow.Followed();
  Log(L"VoteImageSource: '%s' changed, loading it again", followed.path.Array());
  ReadSettingsAndLoad(followed.Reload(GetSize()));
}

void VoteImageSource::PollCommandBlock(const Vect2 &sizeBefore) {
  XElement *sceneElement = SceneElementOf(data);
  if (!sceneElement)
    return;
  String path;
  if (!controller::ReadNewCommand(sceneElement, link, &path))
    return;
  controller::WriteCommandPath(data, link, path);
  ReadSettingsAndLoad(SourceLoad::OfCommand(sizeBefore, link.resizeHintA, link.resizeHintB));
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
  // Multiplied before dividing, to keep the fraction: 50 gives 12750 / 100 = 127, where 50 / 100
  // first would give 0. The colour's own alpha is replaced.
  uint32_t alpha = opacity * 255 / 100;
  return (alpha << 24) | (color & 0x00FFFFFFu);
}

void VoteImageSource::RenderColorKeyed(Texture *texture, float x1, float y1, float x2, float y2) {
  // Put back after the draw, or whatever is drawn next would be colour-keyed too.
  Shader *previous = GS->GetCurrentPixelShader();
  GS->LoadPixelShader(colorKeyShader);
  colorKeyShader->SetColor(colorKeyShader->GetParameter(2), keyColor);
  // The settings are in hundredths: the default similarity of 10 reaches the shader as 0.1.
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

void VoteImageSource::OpenBackgroundLoads() {
  ModuleDecodeWorker().Open();
}

void VoteImageSource::StopBackgroundLoads() {
  ModuleDecodeWorker().Stop();
}
