// Hostile files through commands, loaded in the background: libnsgif's whole test folder,
// the fuzz targets' kept regressions and the still decoders' damaged files. Each shows a
// picture or the error texture with the host's warning (the damaged stills the error
// texture), and leaves the host's memory and textures where they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/Alloc.h"
#include "image/worker/DecodeWorker.h"
#include "plugin/Callbacks.h"
#include "tests/plugin/PluginFixture.h"
#include "tests/still/StillFiles.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WorkerGate.h"

namespace {

// A file to replay: its bytes and whether it must end in the error texture.
struct Hostile {
  std::string name;
  stillfiles::Bytes bytes;
  bool mustFail;
};

stillfiles::Bytes ReadAll(const std::filesystem::path &path) {
  std::vector<uint8_t> bytes(std::filesystem::file_size(path));
  FILE *file = std::fopen(path.string().c_str(), "rb");
  if (file) {
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
  }
  return bytes;
}

// Every regular file under folder, in name order, named for the replay with extension.
std::vector<Hostile> FilesIn(const std::string &folder, const std::string &extension) {
  std::vector<std::filesystem::path> paths;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file())
      paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<Hostile> files;
  for (size_t i = 0; i < paths.size(); ++i)
    files.push_back({"file" + std::to_string(i) + extension, ReadAll(paths[i]), false});
  return files;
}

class ReplayTest : public SceneFixture {
protected:
  ReplayTest() {
    sceneElement.SetString(L"sceneGuid", L"{5CE4B000-0000-0000-0000-0000000000A1}");
    fake.nativeFiles = true;
    WritePng(folder.File("start.png"), 8, 8, 0xFF336699u);
  }
  ~ReplayTest() override { worker.WaitIdle(); }

  // What a source showed of a file, and what it logged.
  struct Shown {
    bool errorTexture = false;
    float width = 0, height = 0;
    std::vector<LogLine> lines;
  };

  // A source showing start.png is told by a command to show path, then plays a few frames.
  Shown Load(const std::wstring &path) {
    data->SetString(L"path", folder.WideFile("start.png").c_str());
    data->SetInt(L"loadInBackground", 1);
    SourcePtr source(CreateSource(data));
    Shown shown;
    if (!source) {
      ADD_FAILURE() << "no source";
      return shown;
    }
    hostlib::LogClear();
    const std::wstring text = std::to_wstring(++commandId_) + L"|" + path + L"|1|1";
    fake.WriteUtf16(L"JXKudovane", std::u16string(text.begin(), text.end()));
    for (int tick = 0; tick < 4; ++tick) {
      source->Tick(tick == 0 ? 0.03f : 0.1f);
      worker.WaitIdle();
    }
    source->Tick(0.0f);
    shown.width = source->GetSize().x;
    shown.height = source->GetSize().y;
    hostlib::ClearDraws();
    source->Render(Vect2(0, 0), Vect2(1, 1));
    hostlib::DrawRecord draw = {};
    EXPECT_TRUE(hostlib::GetDraw(0, &draw)) << "nothing drawn";
    const uint8_t *pixels = draw.texture ? hostlib::TexturePixels(draw.texture) : nullptr;
    shown.errorTexture = shown.width == 32 && shown.height == 32 && pixels && pixels[0] == 0xFF &&
                         pixels[1] == 0 && pixels[2] == 0;
    shown.lines = LoggedLines();
    return shown;
  }

  // Each file in the background: a picture or the error texture, a warning naming the file
  // where it fails, and the host's memory and textures back where they started.
  void Replay(const std::vector<Hostile> &files) {
    ASSERT_FALSE(files.empty());
    const size_t bytes = MainAllocator->LiveBytes();
    const int textures = hostlib::LiveTextures();
    for (const Hostile &file : files) {
      SCOPED_TRACE(file.name);
      ASSERT_TRUE(stillfiles::SaveFile(folder.File(file.name), file.bytes));
      const std::wstring path = folder.WideFile(file.name);
      const Shown background = Load(path);
      EXPECT_GT(background.width, 0.0f);
      EXPECT_GT(background.height, 0.0f);
      if (file.mustFail) {
        EXPECT_TRUE(background.errorTexture);
      }
      if (background.errorTexture) {
        const bool warned =
            std::any_of(background.lines.begin(), background.lines.end(),
                        [&](const LogLine &line) { return line.text.find(path) != std::wstring::npos; });
        EXPECT_TRUE(warned);
      }
      worker.WaitIdle();
      EXPECT_EQ(MainAllocator->LiveBytes(), bytes);
      EXPECT_EQ(hostlib::LiveTextures(), textures);
      std::filesystem::remove(folder.Path() / file.name);
    }
  }

  TempFolder folder{"still-replay"};
  int commandId_ = 0;
  WorkerGate worker;  // the module's
};

TEST_F(ReplayTest, NsgifTestImages) {
  Replay(FilesIn(KUDOVANE_NSGIF_DIR "/test/data", ".gif"));
}

TEST_F(ReplayTest, NsgifFuzzFindings) {
  Replay(FilesIn(KUDOVANE_NSGIF_DIR "/test/ns-afl-gif", ".gif"));
}

// Each kept regression under the extension its target reads.
TEST_F(ReplayTest, FuzzRegressions) {
  std::vector<Hostile> files;
  const struct {
    const char *target, *extension;
  } targets[] = {{"gif_fuzz", ".gif"}, {"png_fuzz", ".png"}, {"jpeg_fuzz", ".jpg"}, {"bmp_tga_fuzz", ".bmp"}};
  for (const auto &target : targets) {
    const std::string folder = std::string(KUDOVANE_FUZZ_DIR "/regressions/") + target.target;
    if (!std::filesystem::is_directory(folder))
      continue;
    for (Hostile &file : FilesIn(folder, target.extension)) {
      file.name = std::string(target.target) + "-" + file.name;
      files.push_back(std::move(file));
    }
  }
  Replay(files);
}

// Under their own format's extension and under another's: the format is read from the bytes.
TEST_F(ReplayTest, DamagedStillPictures) {
  std::vector<Hostile> files;
  for (const stillfiles::Damaged &damaged : stillfiles::DamagedFiles()) {
    files.push_back({damaged.name, damaged.file(), true});
    files.push_back({std::string("renamed-") + damaged.name + ".png", damaged.file(), true});
  }
  Replay(files);
}

}  // namespace
