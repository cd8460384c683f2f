// What the benchmarks share: pictures on disk, a scene of sources, and a writer of the
// command block as the controller would write it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/OBSApi.h"
#include "hostlib/HostLib.h"
#include "platform/Platform.h"

namespace bench {

// Side of every benchmark picture.
constexpr int kSide = 256;

// Deterministic noise: an integer hash, so that neighbouring pixels get unrelated values.
uint32_t Noise(uint32_t n);

// A folder of the current directory for this process's pictures, removed at exit.
const std::string &PictureFolder();
// A kSide by kSide PNG with a colour gradient; written once, returns its path.
std::wstring PngPath();
// How a benchmark GIF stores its image data.
enum class GifStorage {
  Lzw,           // LZW-compressed, as real GIF files are
  Uncompressed,  // one 9-bit code per pixel: the largest file for the same pictures
};
// A GIF of frames kSide by kSide frames, looping forever, each shown for 4 hundredths: a
// dithered 64-colour gradient that moves 3 pixels a frame, with a moving disc and a
// sprinkling of noise, so that it compresses about as well as a real animation; written once.
std::wstring GifPath(int frames, GifStorage storage = GifStorage::Lzw);
// The file's bytes; empty when it cannot be read.
std::vector<uint8_t> ReadBytes(const std::wstring &path);

// The middle of values (the mean of the two middle ones for an even count; 0 for none): on
// a shared machine a few frames are held by others, and the median keeps them out of a figure.
double Median(std::vector<int64_t> values);

// The command block as the controller sees it: created through platform::Current() and
// mapped for the writer's life.
class CommandWriter {
public:
  CommandWriter();
  ~CommandWriter();
  CommandWriter(const CommandWriter &) = delete;
  CommandWriter &operator=(const CommandWriter &) = delete;

  // Writes text as zero-terminated UTF-16 from offset 0; false when the block is not mapped.
  bool Write(const std::wstring &text);

private:
  platform::Handle handle_ = nullptr;
  void *view_ = nullptr;
};

// A scene-level element with an identifier and a stand-in scene over it, current while it
// lives, holding sources created through the plugin's CreateSource.
class BenchScene {
public:
  BenchScene();
  ~BenchScene();
  BenchScene(const BenchScene &) = delete;
  BenchScene &operator=(const BenchScene &) = delete;

  // An integer setting of a source's "data" element.
  struct IntSetting {
    const wchar_t *key;
    int value;
  };
  // A new source showing path with the given settings, added to the scene; nullptr when it
  // cannot be created.
  ImageSource *AddSource(const std::wstring &path, std::initializer_list<IntSetting> settings = {});
  hostlib::StandInScene &Scene() { return scene_; }

private:
  XElement sceneElement_;
  hostlib::StandInScene scene_;
  std::vector<ImageSource *> sources_;
};

}  // namespace bench
