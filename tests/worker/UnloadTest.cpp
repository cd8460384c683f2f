// The plugin module unloads for real after UnloadPlugin stops a worker with jobs pending
// and refuses a later post, and (natively) leaves no heap block behind.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

typedef void (*EntryProc)();
typedef bool (*CheckProc)();

#if defined(_WIN32)
// The module file's own name: LoadLibrary finds it by path, GetModuleHandle by name.
const wchar_t kModulePath[] = L"" KUDOVANE_WORKER_UNLOAD_MODULE;

void *Open() {
  return LoadLibraryW(kModulePath);
}
EntryProc Find(void *module, const char *name) {
  return reinterpret_cast<EntryProc>(
      reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(module), name)));
}
bool Close(void *module) {
  return FreeLibrary(static_cast<HMODULE>(module)) != 0;
}
bool StillLoaded() {
  return GetModuleHandleW(kModulePath) != nullptr;
}
#else
void *Open() {
  return dlopen(KUDOVANE_WORKER_UNLOAD_MODULE, RTLD_NOW | RTLD_LOCAL);
}
EntryProc Find(void *module, const char *name) {
  return reinterpret_cast<EntryProc>(dlsym(module, name));
}
bool Close(void *module) {
  return dlclose(module) == 0;
}
bool StillLoaded() {
  void *kept = dlopen(KUDOVANE_WORKER_UNLOAD_MODULE, RTLD_NOW | RTLD_NOLOAD);
  if (kept)
    dlclose(kept);
  return kept != nullptr;
}
#endif

TEST(WorkerUnloadTest, UnloadPluginJoinsAWorkerWithJobsPendingAndTheModuleGoes) {
  void *module = Open();
  ASSERT_NE(nullptr, module);
  EntryProc leaveJobsPending = Find(module, "LeaveJobsPending");
  EntryProc unloadPlugin = Find(module, "UnloadPlugin");
  ASSERT_NE(nullptr, leaveJobsPending);
  ASSERT_NE(nullptr, unloadPlugin);
  leaveJobsPending();
  unloadPlugin();
  auto pendingJobsEnded = reinterpret_cast<CheckProc>(Find(module, "PendingJobsEnded"));
  ASSERT_NE(nullptr, pendingJobsEnded);
  EXPECT_TRUE(pendingJobsEnded()) << "UnloadPlugin left the worker's jobs queued or running";
  auto postRefused = reinterpret_cast<CheckProc>(Find(module, "PostRefused"));
  ASSERT_NE(nullptr, postRefused);
  EXPECT_TRUE(postRefused()) << "a post after UnloadPlugin started the worker again";
  ASSERT_TRUE(Close(module));

  // Still loaded means a thread or a thread's state pinned it.
  EXPECT_FALSE(StillLoaded()) << "the module stayed loaded after its last unload";
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(0, __lsan_do_recoverable_leak_check()) << "the unloaded module left heap blocks behind";
#endif
}

}  // namespace
