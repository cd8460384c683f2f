/*
 * Supplies the benchmarks with generated pictures, a command block to write to and a scene to hold
 * sources. Pictures are made on first request: PngPath and GifPath write into the folder that
 * PictureFolder creates, and static storage hands later calls the same path. CommandWriter and
 * BenchScene acquire what they need in the constructor and give it up in the destructor, so block
 * and scene last as long as the object.
 */
#include "bench/pairs/Fixtures.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>
#include <utility>

#include "plugin/Callbacks.h"
#include "tests/support/GifWriter.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace bench {

namespace {

const wchar_t kCommandBlock[] = L"JXKudovane";
const uint32_t kCommandBlockSize = 8192;

// The benchmark's own names for the POSIX backend's blocks, and a quiet host log.
struct ProcessSetup {
  ProcessSetup() {
    const std::string session = "bench-" + std::to_string(platform::Native().ProcessId());
#ifdef _WIN32
    _putenv_s("KUDOVANE_SESSION", session.c_str());
#else
    // The last argument 0 keeps a session name already in the environment, whereas the Windows
    // branch replaces it.
    setenv("KUDOVANE_SESSION", session.c_str(), 0);
#endif
    hostlib::LogToStderr(false);
  }
};
const ProcessSetup processSetup;

// Removes the picture folder when the process ends.
struct FolderRemover {
  std::string folder;
  ~FolderRemover() {
    // With an error code, remove_all reports file errors instead of throwing, and an exception
    // leaving this destructor would end the process.
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }
};

// Turns each char into one wchar_t without decoding, which suits the ASCII paths built here.
std::wstring Widen(const std::string &text) {
  return std::wstring(text.begin(), text.end());
}

std::string Narrow(const std::wstring &text) {
  return std::string(text.begin(), text.end());
}

constexpr unsigned kGifColours = 64;

// Frame number frame of a GIF: diagonal bands of a 64-colour gradient moved 3 pixels a
// frame and dithered as an encoder dithers a smooth picture (a pixel in four one colour up),
// a disc of the colours reversed crossing the picture, and one pixel in sixteen random.
gifwriter::Frame PatternFrame(int frame) {
  gifwriter::Frame out = gifwriter::SolidFrame(0, 0, kSide, kSide, 0);
  const int discX = (frame * 5) % kSide, discY = kSide / 2, discRadius = kSide / 5;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      // The seed differs for each pixel of each frame, so the noise never repeats between frames
      // yet is the same in every run. Adding 1 to frame avoids seed 0, which Noise maps to 0.
      const uint32_t noise = Noise(uint32_t((frame + 1) * kSide * kSide + y * kSide + x));
      unsigned index = unsigned(x + y + 3 * frame) / 4 % kGifColours;
      // The steps build on each other, so their order matters: in frame 0, pixel (10, 128) starts
      // at 138 / 4 = 34, lies in the disc and becomes 63 - 34 = 29, then 30 if dithered.
      if ((x - discX) * (x - discX) + (y - discY) * (y - discY) < discRadius * discRadius)
        index = kGifColours - 1 - index;
      if (noise % 4 == 0)
        index = (index + 1) % kGifColours;
      // Tests bits 8 to 11 and takes the colour from bit 12 up, apart from the two low bits that
      // decided the dithering.
      if (((noise >> 8) & 15) == 0)
        index = (noise >> 12) % kGifColours;
      out.indices[size_t(y) * kSide + x] = uint8_t(index);
    }
  out.control = true;
  out.delay = 4;
  return out;
}

}  // namespace

// Xor-shifts and multiplications by odd numbers can each be undone modulo 2^32, so different
// inputs give different results.
uint32_t Noise(uint32_t n) {
  n ^= n >> 16;
  n *= 0x7FEB352Du;
  n ^= n >> 15;
  n *= 0x846CA68Bu;
  n ^= n >> 16;
  return n;
}

const std::string &PictureFolder() {
  // The remover must come before the line below, which reads its folder name. The path is
  // relative, so removal at exit finds the folder only if the current directory is unchanged.
  static FolderRemover remover{"bench-pictures-" + std::to_string(platform::Native().ProcessId())};
  static const bool made = std::filesystem::create_directories(remover.folder);
  (void)made;
  return remover.folder;
}

std::wstring PngPath() {
  static const std::wstring path = [] {
    const std::string file = PictureFolder() + "/gradient.png";
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        uint8_t *pixel = &pixels[(size_t(y) * kSide + x) * 4];
        pixel[0] = uint8_t(x);
        pixel[1] = uint8_t(y);
        pixel[2] = uint8_t(x ^ y);
        pixel[3] = 0xFF;
      }
    stbi_write_png(file.c_str(), kSide, kSide, 4, pixels.data(), kSide * 4);
    return Widen(file);
  }();
  return path;
}

std::wstring GifPath(int frames, GifStorage storage) {
  static std::map<std::pair<int, GifStorage>, std::wstring> paths;
  auto found = paths.find({frames, storage});
  if (found != paths.end())
    return found->second;
  gifwriter::Image image;
  image.width = kSide;
  image.height = kSide;
  image.palette.clear();
  // Red rises while green falls: entry 0 is 0x00FC40 and entry 63 is 0xFC00BE.
  for (uint32_t i = 0; i < kGifColours; ++i)
    image.palette.push_back((i * 4) << 16 | (0xFC - i * 4) << 8 | (0x40 + i * 2));
  for (int i = 0; i < frames; ++i)
    image.frames.push_back(PatternFrame(i));
  image.loops = 0;  // forever, so that playback never rests
  image.compressed = storage == GifStorage::Lzw;
  const std::string file = PictureFolder() + "/frames" + std::to_string(frames) +
                           (storage == GifStorage::Lzw ? "-lzw" : "-uncompressed") + ".gif";
  gifwriter::WriteFile(file, gifwriter::Encode(image));
  return paths[{frames, storage}] = Widen(file);
}

std::vector<uint8_t> ReadBytes(const std::wstring &path) {
  std::ifstream in(Narrow(path), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

CommandWriter::CommandWriter() {
  handle_ = platform::Current().CreateSharedBlock(kCommandBlock, kCommandBlockSize);
  if (handle_)
    view_ = platform::Current().MapView(handle_, kCommandBlockSize);
}

CommandWriter::~CommandWriter() {
  if (view_)
    platform::Current().UnmapView(view_);
  if (handle_)
    platform::Current().CloseHandle(handle_);
}

bool CommandWriter::Write(const std::wstring &text) {
  if (!view_)
    return false;
  uint8_t *bytes = static_cast<uint8_t *>(view_);
  // The block holds 4096 two-byte units, and one is kept for the terminator: a text of 4096 or
  // more is cut to 4095, with the zero in bytes 8190 and 8191.
  size_t units = text.size() < kCommandBlockSize / 2 ? text.size() : kCommandBlockSize / 2 - 1;
  for (size_t i = 0; i < units; ++i) {
    bytes[2 * i] = uint8_t(text[i] & 0xFF);
    bytes[2 * i + 1] = uint8_t((text[i] >> 8) & 0xFF);
  }
  bytes[2 * units] = 0;
  bytes[2 * units + 1] = 0;
  return true;
}

// scene_ takes the address of sceneElement_, so the element must stay declared first in the class.
BenchScene::BenchScene() : sceneElement_(L"scene"), scene_(&sceneElement_) {
  sceneElement_.SetString(L"sceneGuid", L"{BE4C0000-0000-0000-0000-000000000001}");
  hostlib::SetCurrentScene(&scene_);
}

BenchScene::~BenchScene() {
  // The sources go while the scene is still current and the elements they were created from still
  // exist, since members are destroyed after this body.
  for (ImageSource *source : sources_)
    delete source;
  hostlib::SetCurrentScene(nullptr);
}

ImageSource *BenchScene::AddSource(const std::wstring &path, std::initializer_list<IntSetting> settings) {
  const std::wstring name = L"pic" + std::to_wstring(sources_.size());
  XElement *element = sceneElement_.CreateElement(name.c_str());
  XElement *data = element->CreateElement(L"data");
  data->SetString(L"path", path.c_str());
  // Loads run in the host's call, as the pairs timed them before loads could run elsewhere,
  // unless a benchmark's own settings say otherwise.
  data->SetInt(L"loadInBackground", 0);
  for (const IntSetting &setting : settings)
    data->SetInt(setting.key, setting.value);
  ImageSource *source = CreateSource(data);
  if (!source)
    return nullptr;
  sources_.push_back(source);
  scene_.AddItem(element, source);
  return source;
}

double Median(std::vector<int64_t> values) {
  if (values.empty())
    return 0.0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  if (values.size() % 2 == 1)
    return double(values[middle]);
  // Converting before adding avoids int64_t overflow. For 4, 1, 9, 2 the sorted middle pair is 2
  // and 4, giving 3.
  return (double(values[middle - 1]) + double(values[middle])) / 2.0;
}

}  // namespace bench
