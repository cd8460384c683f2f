// Reading the controller's command block and keeping a scene item's scale when its
// picture changes size.
#pragma once

#include <cstdint>

#include "host/OBSApi.h"
#include "platform/SharedMemory.h"

namespace controller {

// A failure that repeats at every poll, reported once per streak: again only after a
// success or when its error code changes.
class FailureStreak {
public:
  // Whether a failure with this error is news: the first of a streak or a changed code.
  bool IsNew(uint32_t error) {
    const bool news = !failing_ || error != error_;
    failing_ = true;
    error_ = error;
    return news;
  }
  void Succeeded() { failing_ = false; }

private:
  bool failing_ = false;
  uint32_t error_ = 0;
};

// Per-source state of the command link.
struct CommandLink {
  // The command block's mapping: opened on the first poll whose scene has an identifier,
  // kept until CloseCommandLink.
  platform::Handle commandMapping = nullptr;
  // Id of the last command applied; -1 at first.
  int lastCommandId = -1;
  int resizeHintA = 0;
  int resizeHintB = 0;
  // Failures to map the block's view, which the host log shows once per streak.
  FailureStreak mapFailures;
};

// One poll of the block "JXKudovane" for the source whose scene-level element is given.
// When the block holds a command whose id differs from link.lastCommandId, records the id
// (and, for a non-negative id, takes the two hints), sets *path to the command's path (empty
// text for a negative id) and returns true. Otherwise false.
bool ReadNewCommand(XElement *sceneElement, CommandLink &link, String *path);

// Writes the path of the command just read as the "path" setting of data, then logs it as
// a line of its own when the command's id is not negative.
void WriteCommandPath(XElement *data, const CommandLink &link, const String &path);

// Closes the command block's mapping, if open.
void CloseCommandLink(CommandLink &link);

// Rewrites "cx"/"cy" of the source's element so that the item keeps its scale for a
// picture of width by height pixels, and records them in "orix"/"oriy".
void RescaleSceneItem(XElement *element, int width, int height);

// Has the current scene apply the "cx"/"cy" just written: the scene operation, then the
// Update of the item named like element.
void ApplySceneItemSize(XElement *element);

}  // namespace controller
