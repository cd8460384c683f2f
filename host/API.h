// The host's API: source class registration and the current scene.
#pragma once

#include "HostExport.h"

class ImageSource;
class XElement;

// Creates a source for its "data" element; nullptr when it cannot.
typedef ImageSource *(*CREATEIMAGESOURCEPROC)(XElement *data);
// Lets the user configure the source whose element is given; bCreating is true when it is new.
typedef bool (*CONFIGIMAGESOURCEPROC)(XElement *element, bool bCreating);

class SceneItem {
public:
  // The item's element (holds its name, "cx" and "cy").
  virtual XElement *GetElement() = 0;
  // Applies the "cx"/"cy" just written into the item's element to the item's size.
  virtual void Update() = 0;

protected:
  virtual ~SceneItem() = default;
};

class Scene {
public:
  // The item whose element is called name, or nullptr.
  virtual SceneItem *GetSceneItem(const wchar_t *name) = 0;
  // Re-reads every item's position and size from its element; returns the item count.
  virtual int RefreshItems() = 0;

protected:
  virtual ~Scene() = default;
};

class APIInterface {
public:
  virtual void RegisterImageSourceClass(const wchar_t *className, const wchar_t *displayName,
                                        CREATEIMAGESOURCEPROC create, CONFIGIMAGESOURCEPROC configure) = 0;
  // The scene that is running, or nullptr.
  virtual Scene *GetScene() = 0;

protected:
  virtual ~APIInterface() = default;
};

extern HOST_EXPORT APIInterface *API;
