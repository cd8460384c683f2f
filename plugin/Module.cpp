// The plugin module's entry points, exported by name for the host.
#include "controller/Notify.h"
#include "host/OBSApi.h"
#include "plugin/Callbacks.h"
#include "plugin/EntryGuard.h"
#include "source/VoteImageSource.h"

#if defined(_WIN32)
#define PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The host's first call: registers the source type; the decode worker takes loads.
PLUGIN_EXPORT bool LoadPlugin() {
  return Guarded(L"LoadPlugin", false, [] {
    VoteImageSource::OpenBackgroundLoads();
    API->RegisterImageSourceClass(kSourceClassName, kSourceDisplayName, CreateSource, ConfigureBitmapSource);
    return true;
  });
}

// The host's last call: joins the decode worker, which takes no more loads (sources still
// alive load on the calling thread), then gives back the controller notification's shared
// block. Nothing of the module's runs on a thread of its own afterwards, so that the module
// unloads without joining a thread.
PLUGIN_EXPORT void UnloadPlugin() {
  Guarded(L"UnloadPlugin", [] {
    VoteImageSource::StopBackgroundLoads();
    ReleaseNotifyState();
  });
}
