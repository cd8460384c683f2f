/*
 * Turns the elements of a scene into live sources, drives them frame by frame and destroys them.
 * Start makes the scene current, creates the sources and then begins them; RunFrame may follow any
 * number of times, and Stop ends it all. Sources, their names and the scene items are added
 * together, so one index means the same source in each list. Stop has to come before the plugin
 * modules are unloaded, since the sources are made by classes registered from there.
 */
#include "hostapp/HostScene.h"

#include <chrono>
#include <cmath>

#include "hostapp/WideText.h"

namespace hostapp {

namespace {

const uint32_t kOpaqueBlack = 0xFF000000u;

}  // namespace

void AddDefaultSources(XElement &scene) {
  for (int i = 0; i < hostlib::SourceClassCount(); ++i) {
    const hostlib::SourceClass *sourceClass = hostlib::GetSourceClass(i);
    XElement *element = scene.CreateElement(sourceClass->displayName);
    element->SetString(L"class", sourceClass->className);
    element->SetInt(L"x", 0);
    element->SetInt(L"y", 0);
    element->CreateElement(L"data");
  }
}

HostScene::HostScene(XElement &sceneElement) : sceneElement_(sceneElement), scene_(&sceneElement) {}

HostScene::~HostScene() {
  Stop();
}

void HostScene::Start(bool configureNew) {
  // Set before the loop, so the scene is already current while sources are configured and created.
  hostlib::SetCurrentScene(&scene_);
  current_ = true;
  for (unsigned i = 0; i < sceneElement_.NumElements(); ++i) {
    XElement *element = sceneElement_.GetElementByID(i);
    if (!element->HasItem(L"class")) {
      continue;
    }
    const hostlib::SourceClass *sourceClass = hostlib::FindSourceClass(element->GetString(L"class"));
    if (sourceClass == nullptr) {
      continue;  // unknown classes stay in the scene data untouched
    }
    StartSource(*element, *sourceClass, configureNew);
  }
  // A second pass, so that each source exists before the first BeginScene runs.
  for (ImageSource *source : sources_) {
    source->BeginScene();
  }
}

void HostScene::StartSource(XElement &element, const hostlib::SourceClass &sourceClass, bool configure) {
  // A failed configure is only logged; the source is still created from whatever data the element
  // holds.
  if (configure && sourceClass.configure != nullptr && !sourceClass.configure(&element, true)) {
    Log(L"kudovane-host: configuring %s failed", element.GetName());
  }
  XElement *data = element.GetElement(L"data");
  if (data == nullptr) {
    data = element.CreateElement(L"data");
  }
  ImageSource *source = sourceClass.create != nullptr ? sourceClass.create(data) : nullptr;
  // A class without a create function ends here too. Returning before the lists below are touched
  // keeps their indexes in step.
  if (source == nullptr) {
    Log(L"kudovane-host: class %s gave no source for %s, skipped", sourceClass.className, element.GetName());
    return;
  }
  scene_.AddItem(&element, source);
  sources_.push_back(source);
  sourceNames_.push_back(Utf8FromWide(element.GetName()));
  FillItemSize(element, *source);
}

void HostScene::FillItemSize(XElement &element, const ImageSource &source) {
  // Sizes already in the scene data win. With "cx" 320 stored, no "cy" and a 640x360 source, the
  // item becomes 320x360.
  if (element.HasItem(L"cx") && element.HasItem(L"cy")) {
    return;
  }
  Vect2 size = source.GetSize();
  if (!element.HasItem(L"cx")) {
    element.SetInt(L"cx", static_cast<int>(std::lround(size.x)));
  }
  if (!element.HasItem(L"cy")) {
    element.SetInt(L"cy", static_cast<int>(std::lround(size.y)));
  }
  // The item was added before these sizes were set, so it is told to update.
  SceneItem *item = scene_.GetSceneItem(element.GetName());
  if (item != nullptr) {
    item->Update();
  }
}

void HostScene::RunFrame(float seconds) {
  for (ImageSource *source : sources_) {
    source->Preprocess();
  }
  // Counted before the Ticks, so the first frame is recorded as 1 and 0 stays free to mean that
  // nothing ticked.
  ++frames_;
  for (size_t i = 0; i < sources_.size(); ++i) {
    const auto start = std::chrono::steady_clock::now();
    sources_[i]->Tick(seconds);
    ticks_.Add(std::chrono::steady_clock::now() - start, sourceNames_[i], frames_);
  }
  hostlib::CanvasClear(kOpaqueBlack);
  hostlib::ClearDraws();  // only this frame's draws are kept
  for (int i = 0; i < scene_.ItemCount(); ++i) {
    scene_.ItemSource(i)->Render(scene_.ItemPosition(i), scene_.ItemSize(i));
  }
}

void HostScene::Stop() {
  for (ImageSource *source : sources_) {
    source->EndScene();
  }
  // Deletion waits until each source has had EndScene, so no source ends its scene after another
  // is already gone.
  for (ImageSource *source : sources_) {
    delete source;
  }
  sources_.clear();
  sourceNames_.clear();
  // Only a scene that was started clears the current one. A second Stop, as from the destructor,
  // finds empty lists and does nothing.
  if (current_) {
    hostlib::SetCurrentScene(nullptr);
    current_ = false;
  }
}

}  // namespace hostapp
