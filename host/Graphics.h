// The host's graphics system: textures, pixel shaders and sprite drawing.
#pragma once

#include <cstdint>

#include "HostExport.h"

// Colour-format codes for GraphicsSystem::CreateTexture.
enum : int {
  GS_RGBX = 3,  // 4 bytes a pixel: red, green, blue, ignored (drawn opaque)
  GS_RGBA = 4,  // 4 bytes a pixel: red, green, blue, alpha
};

// Opaque handle of one shader parameter.
typedef void *ShaderParam;

class Texture {
public:
  // Pixel counts.
  virtual unsigned Width() const = 0;
  virtual unsigned Height() const = 0;
  // Destroys the texture; the pointer is invalid afterwards.
  virtual void Release() = 0;

protected:
  virtual ~Texture() = default;
};

class Shader {
public:
  // Handle of parameter index, or nullptr when the shader has no such parameter.
  virtual ShaderParam GetParameter(unsigned index) = 0;
  virtual void SetFloat(ShaderParam param, float value) = 0;
  // Colour packed as 0xAARRGGBB.
  virtual void SetColor(ShaderParam param, uint32_t color) = 0;
  // Destroys the shader; the pointer is invalid afterwards.
  virtual void Release() = 0;

protected:
  virtual ~Shader() = default;
};

class GraphicsSystem {
public:
  // A pixel shader from a file under the host's folder, or nullptr.
  virtual Shader *CreatePixelShaderFromFile(const wchar_t *path) = 0;
  // A texture from width * height pixels of 4 bytes in colorFormat; nullptr on failure.
  virtual Texture *CreateTexture(unsigned width, unsigned height, int colorFormat, const void *pixels,
                                 bool buildMipMaps, bool isStatic) = 0;
  // A texture from an image file; nullptr when the file is missing, unreadable or unsupported.
  virtual Texture *CreateTextureFromFile(const wchar_t *path, bool buildMipMaps) = 0;
  // The pixel shader used by drawing, nullptr for none.
  virtual Shader *GetCurrentPixelShader() = 0;
  virtual void LoadPixelShader(Shader *shader) = 0;
  // Draws texture scaled into the rectangle (x1, y1)-(x2, y2), multiplied by color (0xAARRGGBB).
  virtual void DrawSprite(Texture *texture, uint32_t color, float x1, float y1, float x2, float y2) = 0;

protected:
  virtual ~GraphicsSystem() = default;
};

extern HOST_EXPORT GraphicsSystem *GS;
