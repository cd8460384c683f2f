// The module as the host loads it: exported by name, registering the source type once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostlib/HostLib.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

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
  void *module;
#endif
};

std::vector<uint32_t> CodePoints(const wchar_t *text) {
  return std::vector<uint32_t>(text, text + wcslen(text));
}

TEST(ModuleTest, LoadPluginRegistersTheSourceTypeUnderItsTwoNames) {
  LoadedModule plugin;
  ASSERT_NE(plugin.module, nullptr);
  auto load = reinterpret_cast<LoadPluginProc>(plugin.Find("LoadPlugin"));
  auto unload = reinterpret_cast<UnloadPluginProc>(plugin.Find("UnloadPlugin"));
  ASSERT_NE(load, nullptr);
  ASSERT_NE(unload, nullptr);

  hostlib::ClearSourceClasses();
  EXPECT_TRUE(load());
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

  unload();
  hostlib::ClearSourceClasses();
}

}  // namespace
