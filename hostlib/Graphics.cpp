// GS in software: textures kept as RGBA bytes, the colour-key shader, and a record of the
// latest DrawSprite calls.
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "hostlib/Files.h"
#include "hostlib/HostLib.h"
#include "hostlib/SoftGraphics.h"
#include "stb_image.h"

namespace hostlib {

namespace {

// Any host thread makes and releases textures: the records below are kept under it.
std::mutex recordsMutex;
// Filled by the SoftTexture constructor and emptied by its destructor, so a pointer can be tested
// by address alone, without reading memory that may already be freed.
std::unordered_set<const Texture *> liveTextures;
std::unordered_set<const Shader *> liveShaders;
// Draw records kept: bounded, so that a host that never clears them stays flat.
const size_t kKeptDraws = 4096;
// The oldest record is at the front, so GetDraw(0) is the oldest one kept. Once the deque is full,
// each new draw shifts every index down by one.
std::deque<DrawRecord> draws;

// Keeps later size arithmetic in range: the largest picture, 16384 x 16384 x 4 bytes, is 2^30. A
// negative int cast to unsigned becomes huge and fails here too.
bool SizeFits(unsigned width, unsigned height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
}

// The first line that is not blank or a comment ("//" or "#"), trimmed.
std::string FirstStatement(const std::vector<uint8_t> &bytes) {
  // For "# key\n  effect colorkey_rgb\r\n" the first pass skips the comment and the second returns
  // "effect colorkey_rgb".
  const std::string text(bytes.begin(), bytes.end());
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline runs to the end of the text; start then lands past the end and
    // the loop stops.
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos)
      continue;
    // A non-blank character was just found, so the second search cannot fail. Trimming '\r' lets
    // files with Windows line ends match.
    line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
    if (line.compare(0, 2, "//") == 0 || line[0] == '#')
      continue;
    return line;
  }
  return std::string();
}

// stb_image's pixels, freed with it.
struct StbFree {
  void operator()(stbi_uc *pixels) const { stbi_image_free(pixels); }
};
using StbPixels = std::unique_ptr<stbi_uc, StbFree>;

// A texture of a copy of size bytes of pixels in storage from the texture store; nullptr,
// logged, when memory runs out.
Texture *NewSoftTexture(unsigned width, unsigned height, const uint8_t *pixels, size_t size, int origin) {
  StoredBlock storage = StoredBlock::Take(size);
  if (storage) {
    std::memcpy(storage.Data(), pixels, size);
    try {
      return new SoftTexture(width, height, std::move(storage), origin);
    } catch (const std::bad_alloc &) {
    }
  }
  AppWarning(L"GS: out of memory for a texture of %u by %u pixels", width, height);
  return nullptr;
}

class SoftGraphics : public GraphicsSystem {
public:
  // Only a file whose first statement is "effect colorkey_rgb" gives a shader. Like every
  // call a plugin makes, it gives its failure value when memory runs out, never an exception.
  Shader *CreatePixelShaderFromFile(const wchar_t *path) override {
    try {
      std::vector<uint8_t> bytes;
      if (!ReadFileBytes(path, bytes))
        return nullptr;
      if (FirstStatement(bytes) != "effect colorkey_rgb")
        return nullptr;
      return new SoftShader;
    } catch (const std::bad_alloc &) {
      return nullptr;
    }
  }

  Texture *CreateTexture(unsigned width, unsigned height, int colorFormat, const void *pixels, bool,
                         bool) override {
    if (!pixels || !SizeFits(width, height) || (colorFormat != GS_RGBX && colorFormat != GS_RGBA))
      return nullptr;
    const size_t size = static_cast<size_t>(width) * height * 4;
    Texture *texture = NewSoftTexture(width, height, static_cast<const uint8_t *>(pixels), size, 0);
    if (texture && colorFormat == GS_RGBX)
      static_cast<SoftTexture *>(texture)->MakeOpaque();
    return texture;
  }

  // Decoded by stb_image to RGBA: PNG, JPEG, BMP, TGA, and a GIF's first frame.
  Texture *CreateTextureFromFile(const wchar_t *path, bool) override {
    std::vector<uint8_t> file;
    bool outOfMemory = false;
    if (!ReadFileBytes(path, file, &outOfMemory) || file.empty()) {
      if (outOfMemory)
        AppWarning(L"GS: out of memory reading '%s'", path);
      return nullptr;
    }
    int width = 0, height = 0, channels = 0;
    // The header's size first: a tiny file may claim a picture of gigabytes.
    if (!stbi_info_from_memory(file.data(), static_cast<int>(file.size()), &width, &height, &channels) ||
        !SizeFits(static_cast<unsigned>(width), static_cast<unsigned>(height)))
      return nullptr;
    StbPixels decoded(
        stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height, &channels, 4));
    if (!decoded) {
      if (std::strcmp(stbi_failure_reason(), "outofmem") == 0)
        AppWarning(L"GS: out of memory decoding '%s'", path);
      return nullptr;
    }
    if (!SizeFits(static_cast<unsigned>(width), static_cast<unsigned>(height)))
      return nullptr;
    std::vector<uint8_t>().swap(file);  // the file's bytes go before the copy is made
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    return NewSoftTexture(static_cast<unsigned>(width), static_cast<unsigned>(height), decoded.get(), size,
                          1);
  }

  Shader *GetCurrentPixelShader() override { return current; }

  // Takes no ownership, and nullptr unloads. The pointer is not checked here; DrawSprite looks it
  // up among the live shaders.
  void LoadPixelShader(Shader *shader) override { current = shader; }

  // Recorded first (unless memory for the record runs out); then drawn when the texture is
  // live, keyed when a live shader is loaded.
  void DrawSprite(Texture *texture, uint32_t color, float x1, float y1, float x2, float y2) override {
    const SoftShader *shader = FindShader(current);
    try {
      Record(texture, color, x1, y1, x2, y2, shader);
    } catch (const std::bad_alloc &) {
    }
    const SoftTexture *soft = FindTexture(texture);
    if (soft)
      DrawOnCanvas(*soft, color, x1, y1, x2, y2, shader);
  }

  // Forgets a released shader if it was the loaded one.
  void Forget(const Shader *shader) {
    if (current == shader)
      current = nullptr;
  }

private:
  void Record(Texture *texture, uint32_t color, float x1, float y1, float x2, float y2,
              const SoftShader *shader) {
    // Zeroed first, so the parameter arrays read as 0 when no live shader is loaded.
    DrawRecord record{};
    record.texture = texture;
    record.color = color;
    record.x1 = x1, record.y1 = y1, record.x2 = x2, record.y2 = y2;
    record.shader = current;
    for (unsigned i = 0; shader && i < SoftShader::kParameters; ++i) {
      record.paramColor[i] = shader->ParamColor(i);
      record.paramFloat[i] = shader->ParamFloat(i);
    }
    std::lock_guard<std::mutex> lock(recordsMutex);
    // Testing for equality is enough: this is the one place that adds records, one at a time under
    // the lock.
    if (draws.size() == kKeptDraws)
      draws.pop_front();
    draws.push_back(record);
  }

  Shader *current = nullptr;
};

SoftGraphics softGraphics;

}  // namespace

SoftTexture::SoftTexture(unsigned width, unsigned height, StoredBlock pixels, int origin)
    : width_(width), height_(height), pixels_(std::move(pixels)), origin_(origin) {
  std::lock_guard<std::mutex> lock(recordsMutex);
  liveTextures.insert(this);
}

SoftTexture::~SoftTexture() {
  std::lock_guard<std::mutex> lock(recordsMutex);
  liveTextures.erase(this);
}

// The destructor is private, so textures must come from new and end here. Pointers from
// TexturePixels die with them.
void SoftTexture::Release() {
  delete this;
}

void SoftTexture::MakeOpaque() {
  uint8_t *bytes = pixels_.Data();
  for (size_t i = 3; i < pixels_.Size(); i += 4)
    bytes[i] = 0xFF;
}

// params_() zeroes every colour and float, so unset parameters read as 0.
SoftShader::SoftShader() : params_() {
  std::lock_guard<std::mutex> lock(recordsMutex);
  liveShaders.insert(this);
}

SoftShader::~SoftShader() {
  {
    // The inner block drops the lock before Forget runs, so recordsMutex guards the set but not
    // current.
    std::lock_guard<std::mutex> lock(recordsMutex);
    liveShaders.erase(this);
  }
  softGraphics.Forget(this);
}

// The handle is the address of a slot inside this shader, so it lasts only as long as the shader.
// Index 7 is the last valid one; 8 gives nullptr.
ShaderParam SoftShader::GetParameter(unsigned index) {
  return index < kParameters ? static_cast<ShaderParam>(&params_[index]) : nullptr;
}

// Compares addresses without following param, so nullptr or another shader's handle matches
// nothing and the setters ignore it.
SoftShader::Param *SoftShader::Lookup(ShaderParam param) {
  for (Param &candidate : params_) {
    if (param == &candidate)
      return &candidate;
  }
  return nullptr;
}

void SoftShader::SetFloat(ShaderParam param, float value) {
  Param *target = Lookup(param);
  if (target)
    target->value = value;
}

void SoftShader::SetColor(ShaderParam param, uint32_t color) {
  Param *target = Lookup(param);
  if (target)
    target->color = color;
}

void SoftShader::Release() {
  delete this;
}

const SoftTexture *FindTexture(const Texture *texture) {
  std::lock_guard<std::mutex> lock(recordsMutex);
  // The downcast holds because only SoftTexture's constructor puts pointers in the set.
  return liveTextures.count(texture) ? static_cast<const SoftTexture *>(texture) : nullptr;
}

const SoftShader *FindShader(const Shader *shader) {
  std::lock_guard<std::mutex> lock(recordsMutex);
  return liveShaders.count(shader) ? static_cast<const SoftShader *>(shader) : nullptr;
}

int LiveTextures() {
  std::lock_guard<std::mutex> lock(recordsMutex);
  return static_cast<int>(liveTextures.size());
}

int LiveShaders() {
  std::lock_guard<std::mutex> lock(recordsMutex);
  return static_cast<int>(liveShaders.size());
}

int TextureOrigin(const Texture *texture) {
  const SoftTexture *soft = FindTexture(texture);
  return soft ? soft->Origin() : -1;
}

const uint8_t *TexturePixels(const Texture *texture) {
  const SoftTexture *soft = FindTexture(texture);
  return soft ? soft->Pixels() : nullptr;
}

int DrawCount() {
  std::lock_guard<std::mutex> lock(recordsMutex);
  return static_cast<int>(draws.size());
}

bool GetDraw(int index, DrawRecord *out) {
  std::lock_guard<std::mutex> lock(recordsMutex);
  // Checked under the same lock as the copy, so the index cannot go stale in between. On failure
  // out is left untouched.
  if (!out || index < 0 || size_t(index) >= draws.size())
    return false;
  *out = draws[static_cast<size_t>(index)];
  return true;
}

void ClearDraws() {
  std::lock_guard<std::mutex> lock(recordsMutex);
  draws.clear();
}

}  // namespace hostlib

HOST_EXPORT GraphicsSystem *GS = &hostlib::softGraphics;
