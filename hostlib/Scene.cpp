// StandInScene: one item per source element, placed by "x"/"y" and sized by "cx"/"cy".
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "hostlib/CurrentScene.h"
#include "hostlib/HostLib.h"

namespace hostlib {

namespace {

// Position and size are cached copies: a change to the element's values shows only after the next
// read.
class Item : public SceneItem {
public:
  Item(XElement *element_, ImageSource *source_) : element(element_), source(source_) {
    ReadPosition();
    ReadSize();
  }
  ~Item() override = default;

  XElement *GetElement() override { return element; }
  // Rereads the size but not the position. If x goes from 10 to 50 and cx from 100 to 200, the
  // item is 200 wide but still at 10 until RefreshItems.
  void Update() override {
    ReadSize();
    ++updates;
  }

  void ReadPosition() { position = Vect2(element->GetFloat(L"x"), element->GetFloat(L"y")); }
  void ReadSize() { size = Vect2(element->GetFloat(L"cx"), element->GetFloat(L"cy")); }

  XElement *element;
  ImageSource *source;  // not owned; may be nullptr
  Vect2 position;
  Vect2 size;
  int updates = 0;
};

}  // namespace

// The scene owns its items but not their elements or sources. Holding items by pointer keeps their
// addresses fixed as the vector grows, so results of GetSceneItem stay usable while the scene
// lives.
struct StandInScene::Impl {
  XElement *sceneElement;
  std::vector<std::unique_ptr<Item>> items;
  int refreshes = 0;

  Item *At(int index) const {
    return index >= 0 && index < static_cast<int>(items.size()) ? items[static_cast<size_t>(index)].get()
                                                                : nullptr;
  }
};

StandInScene::StandInScene(XElement *sceneElement) : impl_(new Impl{sceneElement, {}, 0}) {}

StandInScene::~StandInScene() {
  // Called first, while impl_ still exists.
  ForgetScene(this);
  delete impl_;
}

XElement *StandInScene::GetSceneElement() const {
  return impl_->sceneElement;
}

void StandInScene::AddItem(XElement *element, ImageSource *source) {
  // An item reads its element as soon as it is built, so a null one is dropped silently. Adding
  // the same element twice makes two items.
  if (!element)
    return;
  impl_->items.push_back(std::make_unique<Item>(element, source));
}

int StandInScene::ItemCount() const {
  return static_cast<int>(impl_->items.size());
}

XElement *StandInScene::ItemElement(int index) const {
  Item *item = impl_->At(index);
  return item ? item->element : nullptr;
}

ImageSource *StandInScene::ItemSource(int index) const {
  Item *item = impl_->At(index);
  return item ? item->source : nullptr;
}

Vect2 StandInScene::ItemPosition(int index) const {
  Item *item = impl_->At(index);
  // A bad index gives a default Vect2, not an error.
  return item ? item->position : Vect2();
}

Vect2 StandInScene::ItemSize(int index) const {
  Item *item = impl_->At(index);
  return item ? item->size : Vect2();
}

int StandInScene::RefreshCount() const {
  return impl_->refreshes;
}

int StandInScene::UpdateCount(int index) const {
  Item *item = impl_->At(index);
  return item ? item->updates : 0;
}

void StandInScene::TickAll(float seconds) {
  for (const auto &item : impl_->items) {
    if (item->source)
      item->source->Tick(seconds);
  }
}

// Draws in the order items were added, using the cached places and sizes.
void StandInScene::RenderAll() {
  for (const auto &item : impl_->items) {
    if (item->source)
      item->source->Render(item->position, item->size);
  }
}

// The first item whose element has exactly this name.
SceneItem *StandInScene::GetSceneItem(const wchar_t *name) {
  if (!name)
    return nullptr;
  for (const auto &item : impl_->items) {
    if (std::wcscmp(item->element->GetName(), name) == 0)
      return item.get();
  }
  return nullptr;
}

// Bypasses Update, so UpdateCount does not change; no items are added or removed.
int StandInScene::RefreshItems() {
  ++impl_->refreshes;
  for (const auto &item : impl_->items) {
    item->ReadPosition();
    item->ReadSize();
  }
  return ItemCount();
}

}  // namespace hostlib
