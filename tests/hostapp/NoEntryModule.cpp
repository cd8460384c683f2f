// A module for the host program's tests that has UnloadPlugin but no LoadPlugin: the host
// must refuse it and never call its UnloadPlugin.
#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#define PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

PLUGIN_EXPORT void UnloadPlugin() {
  const char *path = std::getenv("KUDOVANE_HOSTAPP_RECORD");
  FILE *file = path != nullptr ? std::fopen(path, "a") : nullptr;
  if (file != nullptr) {
    std::fputs("UnloadPlugin of a module without LoadPlugin\n", file);
    std::fclose(file);
  }
}
