// One running scene: the sources of a scene-level element, their item places and sizes,
// and the calls a host makes on them from start to end.
#pragma once

#include <string>
#include <vector>

#include "hostapp/TickTimes.h"
#include "hostlib/HostLib.h"

namespace hostapp {

// Adds to scene one source element of each registered class, named by its display name,
// at (0, 0), with an empty "data" child, as a user adding those sources would.
void AddDefaultSources(XElement &scene);

class HostScene {
public:
  explicit HostScene(XElement &sceneElement);
  ~HostScene();  // stops the scene if it still runs
  HostScene(const HostScene &) = delete;
  HostScene &operator=(const HostScene &) = delete;

  // Makes this the current scene, creates a source for each element of a registered class
  // (configuring it first when configureNew: the host has just added it), gives items
  // without "cx"/"cy" the source's size, then calls every source's BeginScene.
  void Start(bool configureNew);
  // One frame: Preprocess and Tick of every source (each Tick timed), a black canvas and
  // no draw records, Render of every source.
  void RunFrame(float seconds);
  // EndScene and destruction of every source; no scene is current afterwards.
  void Stop();

  int SourceCount() const { return static_cast<int>(sources_.size()); }
  TickTimes &Ticks() { return ticks_; }
  // The items in drawing order, with their places and sizes.
  const hostlib::StandInScene &Items() const { return scene_; }

private:
  void StartSource(XElement &element, const hostlib::SourceClass &sourceClass, bool configure);
  void FillItemSize(XElement &element, const ImageSource &source);

  XElement &sceneElement_;
  hostlib::StandInScene scene_;
  // Sources in scene item order, with their element names; the host owns them.
  std::vector<ImageSource *> sources_;
  std::vector<std::string> sourceNames_;
  TickTimes ticks_;
  long frames_ = 0;
  bool current_ = false;
};

}  // namespace hostapp
