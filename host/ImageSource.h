// Base class of every image source. The host calls these per frame and on scene changes;
// the defaults do nothing.
#pragma once

#include "String.h"
#include "Vect2.h"

class ImageSource {
public:
  virtual ~ImageSource() {}

  virtual void Preprocess() {}
  // Seconds elapsed since the previous frame.
  virtual void Tick(float seconds) { (void)seconds; }
  virtual void Render(const Vect2 &position, const Vect2 &size) = 0;
  // Natural size in pixels.
  virtual Vect2 GetSize() const = 0;
  virtual void UpdateSettings() {}
  virtual void BeginScene() {}
  virtual void EndScene() {}
  virtual void GlobalSourceLeaveScene() {}
  virtual void GlobalSourceEnterScene() {}

  virtual void SetFloat(const wchar_t *, float) {}
  virtual void SetInt(const wchar_t *, int) {}
  virtual void SetString(const wchar_t *, const wchar_t *) {}
  virtual void SetVector(const wchar_t *, const Vect &) {}
  virtual void SetVector2(const wchar_t *, const Vect2 &) {}
  virtual void SetVector4(const wchar_t *, const Vect4 &) {}
  virtual void SetMatrix(const wchar_t *, const Matrix &) {}
  virtual bool GetFloat(const wchar_t *, float &) const { return false; }
  virtual bool GetInt(const wchar_t *, int &) const { return false; }
  virtual bool GetString(const wchar_t *, String &) const { return false; }
  virtual bool GetVector(const wchar_t *, Vect &) const { return false; }
  virtual bool GetVector2(const wchar_t *, Vect2 &) const { return false; }
  virtual bool GetVector4(const wchar_t *, Vect4 &) const { return false; }
  virtual bool GetMatrix(const wchar_t *, Matrix &) const { return false; }
};
