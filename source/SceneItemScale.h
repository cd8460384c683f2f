// Keeps the scene item's scale across a source's loads, as if every load ended where it
// started: a load that asks for it rescales the item once its picture shows, from the
// natural size shown before it. A background load superseded before its picture showed
// still rescales the item, at once, to the size its picture would have shown (read from the
// file's header), and the load that supersedes it counts from that size.
#pragma once

#include "host/OBSApi.h"
#include "source/SourceLoad.h"

class SceneItemScale {
public:
  // data: the source's "data" element, whose parent holds the item's size.
  explicit SceneItemScale(XElement *data) : data_(data) {}

  // next starts while pending's picture has not shown: ends pending's rescale as its picture
  // would have, and gives next with the size it counts from.
  SourceLoad Superseding(const SourceLoad &pending, SourceLoad next) const;
  // load's picture shows, at the natural size now.
  void LoadShown(const SourceLoad &load, const Vect2 &now) const;

private:
  // When now differs from before, rescales the item to keep its scale and has the host apply it.
  void Keep(const Vect2 &before, const Vect2 &now) const;

  XElement *data_;
};
