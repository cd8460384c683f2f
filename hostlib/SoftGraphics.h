// The software graphics objects behind GS, shared by the texture/shader code and the canvas.
#pragma once

#include <cstdint>

#include "host/Graphics.h"
#include "hostlib/TextureStore.h"

namespace hostlib {

// Largest texture or canvas side, in pixels.
const unsigned kMaxSide = 16384;

// Pixels in memory: 4 bytes each (red, green, blue, alpha), rows top to bottom.
class SoftTexture : public Texture {
public:
  SoftTexture(unsigned width, unsigned height, StoredBlock pixels, int origin);

  unsigned Width() const override { return width_; }
  unsigned Height() const override { return height_; }
  void Release() override;

  const uint8_t *Pixels() const { return pixels_.Data(); }
  // Sets every pixel's alpha to 255.
  void MakeOpaque();
  // 0 made from pixels, 1 from an image file.
  int Origin() const { return origin_; }

private:
  ~SoftTexture() override;
  unsigned width_;
  unsigned height_;
  StoredBlock pixels_;
  int origin_;
};

// The colour-key effect: parameter 2 key colour, 3 similarity, 4 blend. Every parameter
// holds both a colour and a float; the effect reads the one its index stands for.
class SoftShader : public Shader {
public:
  static const unsigned kParameters = 8;

  SoftShader();

  ShaderParam GetParameter(unsigned index) override;
  void SetFloat(ShaderParam param, float value) override;
  void SetColor(ShaderParam param, uint32_t color) override;
  void Release() override;

  uint32_t ParamColor(unsigned index) const { return params_[index].color; }
  float ParamFloat(unsigned index) const { return params_[index].value; }

private:
  struct Param {
    uint32_t color;
    float value;
  };
  ~SoftShader() override;
  // The parameter behind a handle of this shader, or nullptr.
  Param *Lookup(ShaderParam param);
  Param params_[kParameters];
};

// The live texture or shader behind a pointer, or nullptr when it was released or is not ours.
const SoftTexture *FindTexture(const Texture *texture);
const SoftShader *FindShader(const Shader *shader);

// Scales texture into (x1, y1)-(x2, y2) on the canvas, tinted by color, keyed by shader
// when there is one, alpha-blended.
void DrawOnCanvas(const SoftTexture &texture, uint32_t color, float x1, float y1, float x2, float y2,
                  const SoftShader *shader);

}  // namespace hostlib
