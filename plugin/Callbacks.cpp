/*
 * Creates picture sources for the host and prepares their settings. Configuring adds the data
 * element when it is absent, makes sure of both identifiers and passes them to the controller;
 * creating refuses to go on without a data element.
 */
#include "plugin/Callbacks.h"

#include <cstring>
#include <new>

#include "common/Guid.h"
#include "controller/Notify.h"
#include "source/VoteImageSource.h"

const wchar_t kSourceClassName[] = L"QuendrixZorbanu\u76f4\u64adKudovane\u6e90\u63d2\u4ef6";
const wchar_t kSourceDisplayName[] = L"QuendrixZorbanu\u76f4\u64adKudovane";

ImageSource *CreateSource(XElement *data) {
  if (!data)
    return nullptr;
  void *memory = Allocate(sizeof(VoteImageSource));
  if (!memory)
    return nullptr;
  std::memset(memory, 0, sizeof(VoteImageSource));
  return new (memory) VoteImageSource(data);
}

bool ConfigureBitmapSource(XElement *element, bool /*bCreating*/) {
  if (!element) {
    AppWarning(L"ConfigureBitmapSource: NULL element");
    return false;
  }
  XElement *data = element->GetElement(L"data");
  if (!data)
    data = element->CreateElement(L"data");
  // The guid sits on the data element, sceneGuid on the scene element it belongs to.
  String guid = EnsureGuid(data, L"guid");
  String sceneGuid = EnsureGuid(SceneElementOf(data), L"sceneGuid");
  NotifyController(guid, sceneGuid);
  return true;
}
