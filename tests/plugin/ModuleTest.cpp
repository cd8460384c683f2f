// The module as the host loads it: exported by name, registering the source type once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hostlib/HostLib.h"
#include "tests/plugin/PluginFixture.h"
#include "tests/support/GifWriter.h"
#include "tests/support/TempFolder.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

#define KUDOVANE_WIDEN2(text) L##text
#define KUDOVANE_WIDEN(text) KUDOVANE_WIDEN2(text)
#define KUDOVANE_MODULE_FILE_W KUDOVANE_WIDEN(KUDOVANE_MODULE_FILE)
#define KUDOVANE_VERSION_W KUDOVANE_WIDEN(KUDOVANE_VERSION)

typedef bool (*LoadPluginProc)();
typedef void (*UnloadPluginProc)();

// The plugin module from the run folder's plugins/, unloaded when the holder goes.
class LoadedModule {
public:
#if defined(_WIN32)
  LoadedModule() : module(LoadLibraryA("plugins\\" KUDOVANE_MODULE_FILE)) {}
  ~LoadedModule() {
    if (module)
      FreeLibrary(module);
  }
  void *Find(const char *name) const {
    return reinterpret_cast<void *>(GetProcAddress(module, name));
  }
  static bool StillLoaded() {
    return GetModuleHandleA("plugins\\" KUDOVANE_MODULE_FILE) != nullptr;
  }
  HMODULE module;
#else
  LoadedModule() : module(dlopen("plugins/" KUDOVANE_MODULE_FILE, RTLD_NOW | RTLD_LOCAL)) {}
  ~LoadedModule() {
    if (module)
      dlclose(module);
  }
  void *Find(const char *name) const {
    return dlsym(module, name);
  }
  static bool StillLoaded() {
    void *kept = dlopen("plugins/" KUDOVANE_MODULE_FILE, RTLD_NOW | RTLD_NOLOAD);
    if (kept)
      dlclose(kept);
    return kept != nullptr;
  }
  void *module;
#endif
};

// The module loaded, its two entry points found and the host's source classes cleared:
// what the host does before it calls LoadPlugin. The classes are cleared again at the end.
class PluginEntryPoints {
public:
  PluginEntryPoints()
      : load(reinterpret_cast<LoadPluginProc>(module.Find("LoadPlugin"))),
        unload(reinterpret_cast<UnloadPluginProc>(module.Find("UnloadPlugin"))) {
    hostlib::ClearSourceClasses();
  }
  ~PluginEntryPoints() { hostlib::ClearSourceClasses(); }
  PluginEntryPoints(const PluginEntryPoints &) = delete;
  PluginEntryPoints &operator=(const PluginEntryPoints &) = delete;

  bool Found() const { return module.module && load && unload; }
  // The create call of the source type LoadPlugin registered.
  CREATEIMAGESOURCEPROC Create() const { return hostlib::GetSourceClass(0)->create; }

  LoadedModule module;
  const LoadPluginProc load;
  const UnloadPluginProc unload;
};

std::vector<uint32_t> CodePoints(const wchar_t *text) {
  return std::vector<uint32_t>(text, text + wcslen(text));
}

TEST(ModuleTest, LoadPluginRegistersTheSourceTypeUnderItsTwoNames) {
  PluginEntryPoints plugin;
  ASSERT_TRUE(plugin.Found());
  EXPECT_TRUE(plugin.load());
  ASSERT_EQ(hostlib::SourceClassCount(), 1);
  const hostlib::SourceClass *registered = hostlib::GetSourceClass(0);

  // "QuendrixZorbanu直播Kudovane" and the same followed by 源插件.
  std::vector<uint32_t> display = CodePoints(L"QuendrixZorbanu");
  display.insert(display.end(), {0x76F4, 0x64AD});
  for (char c : std::string("Kudovane"))
    display.push_back(static_cast<uint32_t>(c));
  std::vector<uint32_t> className = display;
  className.insert(className.end(), {0x6E90, 0x63D2, 0x4EF6});
  EXPECT_EQ(CodePoints(registered->displayName), display);
  EXPECT_EQ(CodePoints(registered->className), className);
  EXPECT_NE(registered->create, nullptr);
  EXPECT_NE(registered->configure, nullptr);

  plugin.unload();
}

// The host unloads the module while sources' loads are still queued or running on the
// module's own decode worker: sources destroyed before UnloadPlugin, and one kept past it.
TEST(ModuleTest, UnloadPluginWithLoadsPendingJoinsTheWorker) {
  TempFolder folder("plugin-unload");
  WritePng(folder.File("first.png"), 8, 8, 0xFF102030u);
  WritePng(folder.File("later.png"), 256, 256, 0xFF405060u);
  for (bool keepOne : {false, true}) {
    SCOPED_TRACE(keepOne ? "one source kept past the unload" : "all sources gone first");
    PluginEntryPoints plugin;
    ASSERT_TRUE(plugin.Found());
    ASSERT_TRUE(plugin.load());
    const CREATEIMAGESOURCEPROC create = plugin.Create();

    std::vector<std::unique_ptr<XElement>> datas;
    std::vector<ImageSource *> sources;
    for (int i = 0; i < 12; ++i) {
      datas.push_back(std::make_unique<XElement>(L"data"));
      XElement &data = *datas.back();
      data.SetString(L"path", folder.WideFile("first.png").c_str());
      sources.push_back(create(&data));
      ASSERT_NE(sources.back(), nullptr);
      data.SetString(L"path", folder.WideFile("later.png").c_str());
      sources.back()->UpdateSettings();  // a load on the worker
    }
    ImageSource *kept = keepOne ? sources.back() : nullptr;
    if (keepOne)
      sources.pop_back();
    for (ImageSource *source : sources)
      delete source;
    plugin.unload();
    if (kept) {
      kept->Tick(0.0f);
      delete kept;
    }
    EXPECT_EQ(hostlib::LiveTextures(), 0);
  }
}

// After UnloadPlugin the worker takes no load: a source kept past it loads a new path on
// the calling thread at once, plays a GIF with its frames decoded there, and the module then
// unloads (a worker started again would be joined inside the module's unload, which under
// Windows never returns).
TEST(ModuleTest, SourcesKeptPastUnloadPluginLoadOnTheCallingThreadAndTheModuleGoes) {
  TempFolder folder("plugin-after-unload");
  WritePng(folder.File("first.png"), 8, 8, 0xFF102030u);
  WritePng(folder.File("later.png"), 24, 12, 0xFF405060u);
  gifwriter::Image image = gifwriter::SolidSquare(16, 4);
  for (gifwriter::Frame &frame : image.frames)
    frame.control = true, frame.delay = 4;
  ASSERT_TRUE(gifwriter::WriteFile(folder.File("play.gif"), gifwriter::Encode(image)));
  hostlib::LogClear();
  {
    PluginEntryPoints plugin;
    ASSERT_TRUE(plugin.Found());
    ASSERT_TRUE(plugin.load());
    XElement data(L"data");
    data.SetString(L"path", folder.WideFile("first.png").c_str());
    data.SetInt(L"loadInBackground", 1);
    ImageSource *source = plugin.Create()(&data);
    ASSERT_NE(source, nullptr);
    plugin.unload();

    data.SetString(L"path", folder.WideFile("later.png").c_str());
    source->UpdateSettings();
    EXPECT_EQ(source->GetSize().x, 24.0f);
    data.SetString(L"path", folder.WideFile("play.gif").c_str());
    source->UpdateSettings();
    EXPECT_EQ(source->GetSize().x, 16.0f);
    for (int i = 0; i < 8; ++i)
      source->Tick(0.04f);
    delete source;
    EXPECT_EQ(hostlib::LiveTextures(), 0);
  }
  EXPECT_FALSE(LoadedModule::StillLoaded()) << "the module stayed loaded after its unload";
  for (const LogLine &line : LoggedLines())
    EXPECT_NE(line.kind, hostlib::kLogWarning) << std::string(line.text.begin(), line.text.end());
}

// Windows shows the module's version in its file properties: the project's version, from
// the module's own resource.
TEST(ModuleTest, VersionResourceHoldsTheProjectVersion) {
#if defined(_WIN32)
  const wchar_t *path = L"plugins\\" KUDOVANE_MODULE_FILE_W;
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  ASSERT_GT(size, 0u) << GetLastError();
  std::vector<unsigned char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, info.data()));
  wchar_t *text = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                             reinterpret_cast<void **>(&text), &length));
  EXPECT_EQ(std::wstring(text), L"" KUDOVANE_VERSION_W);
  VS_FIXEDFILEINFO *fixed = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
  const std::wstring numbers = std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
                               std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
                               std::to_wstring(HIWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(numbers, L"" KUDOVANE_VERSION_W);
#else
  GTEST_SKIP() << "a Windows module's resource";
#endif
}

}  // namespace
