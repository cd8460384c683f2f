// Fuzz target: command block contents into a source's polls, one after another, so that
// ids, clears, reloads and rescales mix. The input is split at '\n' into block contents;
// the first byte of each is a control byte:
//   bit 0: 0 = the rest is 8-bit text widened to UTF-16, 1 = the rest is the raw block bytes
//   bit 1: poll twice (the second poll finds the same command)
// Paths stay inside a folder of small pictures that the target writes at start; inputs
// that name anything outside it (a separator or a drive) are skipped.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "controller/Protocol.h"
#include "hostlib/HostLib.h"
#include "plugin/Callbacks.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/GifWriter.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

const wchar_t *const kCommandBlock = protocol::kCommandBlockName;
const size_t kCommandBlockSize = protocol::kBlockSize;
const float kPollingTick = 0.03f;

std::filesystem::path pictureFolder;

void RemovePictureFolder() {
  std::error_code error;
  std::filesystem::remove_all(pictureFolder, error);
}

void WritePng(const char *name, int width, int height) {
  std::vector<uint8_t> pixels(size_t(width) * height * 4, 0x80);
  stbi_write_png(name, width, height, 4, pixels.data(), width * 4);
}

void WriteGif(const char *name, int frames, int side) {
  const gifwriter::Image image = gifwriter::SolidSquare(uint16_t(side), frames);
  gifwriter::WriteFile(name, gifwriter::Encode(image));
}

// Block contents as the source will read them: 8192 bytes, zero after the input's bytes.
std::vector<uint8_t> BlockContents(const uint8_t *piece, size_t size) {
  std::vector<uint8_t> block(kCommandBlockSize, 0);
  const bool raw = size > 0 && (piece[0] & 1);
  const uint8_t *text = size > 0 ? piece + 1 : piece;
  const size_t length = size > 0 ? size - 1 : 0;
  if (raw) {
    std::memcpy(block.data(), text, length < kCommandBlockSize ? length : kCommandBlockSize);
    return block;
  }
  for (size_t i = 0; i < length && 2 * i + 1 < kCommandBlockSize; ++i)
    block[2 * i] = text[i];
  return block;
}

// True when a UTF-16 unit of the block could lead a path out of the picture folder.
bool LeavesFolder(const std::vector<uint8_t> &block) {
  for (size_t i = 0; i + 1 < block.size(); i += 2) {
    const unsigned unit = block[i] | (block[i + 1] << 8);
    if (unit == 0)
      return false;
    if (unit == '/' || unit == '\\' || unit == ':')
      return true;
  }
  return false;
}

struct Live {
  size_t blocks, bytes;
  int textures, shaders;
  bool operator!=(const Live &other) const {
    return blocks != other.blocks || bytes != other.bytes || textures != other.textures ||
           shaders != other.shaders;
  }
};

Live LiveNow() {
  return {MainAllocator->LiveBlocks(), MainAllocator->LiveBytes(), hostlib::LiveTextures(),
          hostlib::LiveShaders()};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  hostlib::LogToStderr(false);
  pictureFolder = std::filesystem::temp_directory_path() / ("kudovane-fuzz-" + std::to_string(getpid()));
  std::filesystem::create_directories(pictureFolder);
  std::filesystem::current_path(pictureFolder);
  std::atexit(RemovePictureFolder);
  WritePng("a.png", 4, 4);
  WritePng("b.png", 8, 2);
  WriteGif("c.gif", 2, 6);
  WriteGif("d.gif", 1, 5);
  WriteGif("e.gif", 3, 4);
  // Folders named like pictures: a path may name one.
  std::filesystem::create_directory("folder.gif");
  std::filesystem::create_directory("folder.png");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::vector<uint8_t>> contents;
  std::vector<bool> pollTwice;
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i < size && data[i] != '\n')
      continue;
    contents.push_back(BlockContents(data + start, i - start));
    pollTwice.push_back(i > start && (data[start] & 2));
    if (LeavesFolder(contents.back()))
      return -1;  // not added to the corpus
    start = i + 1;
  }

  const Live before = LiveNow();
  {
    FakePlatform fake;
    XElement sceneElement(L"scene");
    sceneElement.SetString(L"sceneGuid", L"{F0220000-0000-0000-0000-000000000001}");
    hostlib::StandInScene scene(&sceneElement);
    hostlib::SetCurrentScene(&scene);
    XElement *element = sceneElement.CreateElement(L"pic");
    XElement *data = element->CreateElement(L"data");
    data->SetString(L"path", L"a.png");
    ImageSource *source = CreateSource(data);
    if (!source)
      std::abort();
    scene.AddItem(element, source);

    FakePlatform::Block &block = fake.MakeBlock(kCommandBlock, kCommandBlockSize);
    for (size_t i = 0; i < contents.size(); ++i) {
      block.bytes = contents[i];
      source->Tick(kPollingTick);
      if (pollTwice[i])
        source->Tick(kPollingTick);
      if (source->GetSize().x <= 0 || source->GetSize().y <= 0)
        std::abort();  // every load ends with a picture, at worst the error texture
    }
    delete source;
    hostlib::SetCurrentScene(nullptr);
  }
  hostlib::LogClear();
  if (LiveNow() != before)
    std::abort();  // a source gives back everything when it goes
  return 0;
}
