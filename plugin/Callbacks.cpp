#include "plugin/Callbacks.h"

#include <cstring>
#include <new>

#include "common/Guid.h"
#include "controller/Notify.h"
#include "plugin/EntryGuard.h"
#include "plugin/GuardedSource.h"

const wchar_t kSourceClassName[] = L"QuendrixZorbanu\u76f4\u64adKudovane\u6e90\u63d2\u4ef6";
const wchar_t kSourceDisplayName[] = L"QuendrixZorbanu\u76f4\u64adKudovane";

namespace {

// A source whose construction lets something out gives its memory back: its members are
// already released by then.
ImageSource *NewSource(XElement *data) {
  void *memory = Allocate(sizeof(GuardedSource));
  if (!memory)
    return nullptr;
  std::memset(memory, 0, sizeof(GuardedSource));
  try {
    return new (memory) GuardedSource(data);
  } catch (...) {
    Free(memory);
    throw;
  }
}

bool Configure(XElement *element) {
  if (!element) {
    AppWarning(L"ConfigureBitmapSource: NULL element");
    return false;
  }
  XElement *data = element->GetElement(L"data");
  if (!data)
    data = element->CreateElement(L"data");
  if (!data) {
    AppWarning(L"ConfigureBitmapSource: out of memory");
    return false;
  }
  String guid = EnsureGuid(data, L"guid");
  String sceneGuid = EnsureGuid(SceneElementOf(data), L"sceneGuid");
  NotifyController(guid, sceneGuid);
  return true;
}

}  // namespace

ImageSource *CreateSource(XElement *data) {
  if (!data)
    return nullptr;
  return Guarded<ImageSource *>(L"CreateSource", nullptr, [data] { return NewSource(data); });
}

bool ConfigureBitmapSource(XElement *element, bool /*bCreating*/) {
  return Guarded(L"ConfigureBitmapSource", false, [element] { return Configure(element); });
}
