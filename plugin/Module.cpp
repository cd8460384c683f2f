// The plugin module's entry points, exported by name for the host.
#include "controller/Notify.h"
#include "host/OBSApi.h"
#include "plugin/Callbacks.h"
#include "source/Workers.h"

#if defined(_WIN32)
#define PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The host's first call: registers the source type.
PLUGIN_EXPORT bool LoadPlugin() {
  API->RegisterImageSourceClass(kSourceClassName, kSourceDisplayName, CreateSource, ConfigureBitmapSource);
  return true;
}

// The host's last call: joins the decode worker, then gives back the controller
// notification's shared block.
PLUGIN_EXPORT void UnloadPlugin() {
  StopDecodeWorker();
  ReleaseNotifyState();
}
