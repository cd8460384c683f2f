#include "source/SceneItemScale.h"

#include <cwchar>

#include "common/Guid.h"
#include "controller/CommandBlock.h"
#include "image/header/PictureHeader.h"

namespace {

// The error texture's size, shown for a picture whose header does not read.
const Vect2 kErrorSize(32.0f, 32.0f);

// The natural size the picture at path would show at, by its header.
Vect2 NaturalSizeOf(const String &path) {
  PictureSize size;
  if (!ReadPictureSize(path.Array(), &size))
    return kErrorSize;
  return Vect2(static_cast<float>(size.width), static_cast<float>(size.height));
}

}  // namespace

// The same file loaded again without a rescale of its own (a settings update, a command
// without hints) shows what pending would have shown: it takes over pending's rescale, from
// the size before pending, and no header is read. Otherwise pending's picture counts as shown.
SourceLoad SceneItemScale::Superseding(const SourceLoad &pending, SourceLoad next) const {
  if (!next.rescale && std::wcscmp(next.path.Array(), pending.path.Array()) == 0) {
    next.rescale = pending.rescale;
    next.sizeBefore = pending.sizeBefore;
    return next;
  }
  const Vect2 shown = NaturalSizeOf(pending.path);
  if (pending.rescale)
    Keep(pending.sizeBefore, shown);
  next.sizeBefore = shown;
  return next;
}

void SceneItemScale::LoadShown(const SourceLoad &load, const Vect2 &now) const {
  if (load.rescale)
    Keep(load.sizeBefore, now);
}

void SceneItemScale::Keep(const Vect2 &before, const Vect2 &now) const {
  if (now.x == before.x && now.y == before.y)
    return;
  XElement *sourceElement = SourceElementOf(data_);
  controller::RescaleSceneItem(sourceElement, static_cast<int>(now.x), static_cast<int>(now.y));
  controller::ApplySceneItemSize(sourceElement);
}
