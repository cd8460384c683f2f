// API: the registered image-source classes and the current scene.
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "hostlib/CurrentScene.h"
#include "hostlib/HostLib.h"

namespace hostlib {

namespace {

// A registered class with its own copies of the name texts.
struct ClassEntry {
  std::wstring className;
  std::wstring displayName;
  SourceClass view;
};

std::vector<std::unique_ptr<ClassEntry>> classes;
Scene *currentScene = nullptr;

class StandInApi : public APIInterface {
public:
  // Classes are kept in registration order; a name registered twice is kept twice.
  void RegisterImageSourceClass(const wchar_t *className, const wchar_t *displayName,
                                CREATEIMAGESOURCEPROC create, CONFIGIMAGESOURCEPROC configure) override {
    try {
      auto entry = std::make_unique<ClassEntry>();
      entry->className = className ? className : L"";
      entry->displayName = displayName ? displayName : L"";
      entry->view = {entry->className.c_str(), entry->displayName.c_str(), create, configure};
      classes.push_back(std::move(entry));
    } catch (const std::bad_alloc &) {
      // Not registered: the class cannot be found.
    }
  }

  Scene *GetScene() override { return currentScene; }
};

StandInApi api;

}  // namespace

int SourceClassCount() {
  return static_cast<int>(classes.size());
}

const SourceClass *GetSourceClass(int index) {
  if (index < 0 || index >= SourceClassCount())
    return nullptr;
  return &classes[static_cast<size_t>(index)]->view;
}

// The first class registered under exactly this name.
const SourceClass *FindSourceClass(const wchar_t *className) {
  if (!className)
    return nullptr;
  for (const auto &entry : classes) {
    if (entry->className == className)
      return &entry->view;
  }
  return nullptr;
}

void ClearSourceClasses() {
  classes.clear();
}

void SetCurrentScene(Scene *scene) {
  currentScene = scene;
}

void ForgetScene(const Scene *scene) {
  if (currentScene == scene)
    currentScene = nullptr;
}

}  // namespace hostlib

HOST_EXPORT APIInterface *API = &hostlib::api;
