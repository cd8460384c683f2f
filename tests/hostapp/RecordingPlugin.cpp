// A plugin module for the host program's tests: one source class whose sources draw a red
// rectangle and append every call they receive to the file named by KUDOVANE_HOSTAPP_RECORD.
// KUDOVANE_HOSTAPP_FAIL_LOAD=1 makes LoadPlugin fail, KUDOVANE_HOSTAPP_NO_SOURCE=1 makes
// creation give no source, KUDOVANE_HOSTAPP_LOG_TICKS=1 makes every Tick log a line, and
// KUDOVANE_HOSTAPP_LEVEL=number makes creation store that float (as strtof reads it, "inf"
// and "nan" too) as the data's "level", and KUDOVANE_HOSTAPP_SLOW_TICK=N:MS makes each
// source's N-th Tick (counted from 1) busy until MS milliseconds have passed, and
// KUDOVANE_HOSTAPP_HOLD=PATH makes each source's first Tick wait until a file PATH exists (a
// test's gate between host processes).
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/OBSApi.h"

#if defined(_WIN32)
#define PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

const wchar_t kClassName[] = L"RecordingSource记录源";
const wchar_t kDisplayName[] = L"Recording记录";
// Natural size of every recording source.
const float kWidth = 16.0f;
const float kHeight = 8.0f;

// Appends one line to the record file, when there is one.
void Record(const char *format, ...) {
  const char *path = std::getenv("KUDOVANE_HOSTAPP_RECORD");
  if (path == nullptr || *path == '\0') {
    return;
  }
  FILE *file = std::fopen(path, "a");
  if (file == nullptr) {
    return;
  }
  va_list args;
  va_start(args, format);
  std::vfprintf(file, format, args);
  va_end(args);
  std::fputc('\n', file);
  std::fclose(file);
}

bool EnvironmentIsOne(const char *name) {
  const char *value = std::getenv(name);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

int HasScene() {
  return API->GetScene() != nullptr ? 1 : 0;
}

class RecordingSource : public ImageSource {
public:
  RecordingSource() {
    const unsigned char red[2 * 2 * 4] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    texture_ = GS->CreateTexture(2, 2, GS_RGBA, red, false, true);
  }
  ~RecordingSource() override {
    if (texture_ != nullptr) {
      texture_->Release();
    }
    Record("destroy");
  }

  void Tick(float seconds) override {
    ++ticks_;
    HoldWhenAsked();
    BeSlowWhenAsked();
    Record("Tick %.4f", seconds);
    if (EnvironmentIsOne("KUDOVANE_HOSTAPP_LOG_TICKS")) {
      Log(L"Recording: Tick %.4f", static_cast<double>(seconds));
    }
  }
  void Render(const Vect2 &position, const Vect2 &size) override {
    Record("Render %g %g %g %g", position.x, position.y, size.x, size.y);
    if (texture_ != nullptr) {
      GS->DrawSprite(texture_, 0xFFFFFFFFu, position.x, position.y, position.x + size.x, position.y + size.y);
    }
  }
  Vect2 GetSize() const override { return Vect2(kWidth, kHeight); }
  void BeginScene() override { Record("BeginScene scene=%d", HasScene()); }
  void EndScene() override { Record("EndScene"); }

private:
  // Holds the first Tick until the file KUDOVANE_HOSTAPP_HOLD names exists, a minute at most.
  void HoldWhenAsked() const {
    const char *path = std::getenv("KUDOVANE_HOSTAPP_HOLD");
    if (path == nullptr || *path == '\0' || ticks_ != 1) {
      return;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < until) {
      if (FILE *file = std::fopen(path, "r")) {
        std::fclose(file);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Holds the Tick that KUDOVANE_HOSTAPP_SLOW_TICK names for as long as it says.
  void BeSlowWhenAsked() const {
    const char *slow = std::getenv("KUDOVANE_HOSTAPP_SLOW_TICK");
    long tick = 0, milliseconds = 0;
    if (slow == nullptr || std::sscanf(slow, "%ld:%ld", &tick, &milliseconds) != 2 || tick != ticks_) {
      return;
    }
    // Asleep, not spinning: a held Tick leaves the processor to the tests beside it.
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }

  Texture *texture_ = nullptr;
  long ticks_ = 0;
};

// Counts the sources made from data in its "runs" value, so that tests see it survive restarts.
ImageSource *CreateRecordingSource(XElement *data) {
  Record("create scene=%d", HasScene());
  if (data == nullptr || EnvironmentIsOne("KUDOVANE_HOSTAPP_NO_SOURCE")) {
    return nullptr;
  }
  data->SetInt(L"runs", data->GetInt(L"runs", 0) + 1);
  const char *level = std::getenv("KUDOVANE_HOSTAPP_LEVEL");
  if (level != nullptr && *level != '\0') {
    data->SetFloat(L"level", std::strtof(level, nullptr));
  }
  return new RecordingSource();
}

// Writes a note into the source's data and an identifier into the scene-level element.
bool ConfigureRecordingSource(XElement *element, bool creating) {
  Record("configure creating=%d", creating ? 1 : 0);
  XElement *data = element->GetElement(L"data");
  if (data == nullptr) {
    data = element->CreateElement(L"data");
  }
  data->SetString(L"note", L"configured 配置");
  element->GetParent()->SetString(L"sceneGuid", L"{RECORDING-SCENE}");
  return true;
}

}  // namespace

PLUGIN_EXPORT bool LoadPlugin() {
  Record("LoadPlugin");
  if (EnvironmentIsOne("KUDOVANE_HOSTAPP_FAIL_LOAD")) {
    return false;
  }
  API->RegisterImageSourceClass(kClassName, kDisplayName, CreateRecordingSource, ConfigureRecordingSource);
  return true;
}

PLUGIN_EXPORT void UnloadPlugin() {
  Record("UnloadPlugin");
}
