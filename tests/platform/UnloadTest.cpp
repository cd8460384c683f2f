// A module holding the POSIX platform unloads for real and leaves no heap block behind.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

typedef bool (*UseThePlatformProc)(const wchar_t *name);

TEST(PlatformUnloadTest, AModuleThatUsedThePlatformUnloadsWithNothingLeft) {
  void *module = dlopen(KUDOVANE_UNLOAD_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, module) << dlerror();
  auto use = reinterpret_cast<UseThePlatformProc>(dlsym(module, "UseThePlatform"));
  ASSERT_NE(nullptr, use);
  std::wstring name = L"kudovane-test-" + std::to_wstring(getpid()) + L"-unload";
  EXPECT_TRUE(use(name.c_str()));
  ASSERT_EQ(0, dlclose(module));

  // Still loaded means something pinned it, and nothing of its state was ever freed.
  void *kept = dlopen(KUDOVANE_UNLOAD_MODULE, RTLD_NOW | RTLD_NOLOAD);
  if (kept)
    dlclose(kept);
  EXPECT_EQ(nullptr, kept) << "the module stayed loaded after its last dlclose";
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(0, __lsan_do_recoverable_leak_check()) << "the unloaded module left heap blocks behind";
#endif
}

}  // namespace
