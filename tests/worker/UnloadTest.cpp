// The plugin module unloads for real after UnloadPlugin stops a worker with jobs pending,
// and leaves no heap block behind.
#include <gtest/gtest.h>

#include <dlfcn.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

typedef void (*EntryProc)();

TEST(WorkerUnloadTest, UnloadPluginJoinsAWorkerWithJobsPendingAndTheModuleGoes) {
  void *module = dlopen(KUDOVANE_WORKER_UNLOAD_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, module) << dlerror();
  auto leaveJobsPending = reinterpret_cast<EntryProc>(dlsym(module, "LeaveJobsPending"));
  auto unloadPlugin = reinterpret_cast<EntryProc>(dlsym(module, "UnloadPlugin"));
  ASSERT_NE(nullptr, leaveJobsPending);
  ASSERT_NE(nullptr, unloadPlugin);
  leaveJobsPending();
  unloadPlugin();
  ASSERT_EQ(0, dlclose(module));

  // Still loaded means a thread or a thread's state pinned it.
  void *kept = dlopen(KUDOVANE_WORKER_UNLOAD_MODULE, RTLD_NOW | RTLD_NOLOAD);
  if (kept)
    dlclose(kept);
  EXPECT_EQ(nullptr, kept) << "the module stayed loaded after its last dlclose";
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(0, __lsan_do_recoverable_leak_check()) << "the unloaded module left heap blocks behind";
#endif
}

}  // namespace
