// The command block's calls: open, write a picture, a clear or a text, close.
#include <cstdio>
#include <new>

#include "controlkit/Controller.h"
#include "controller/Protocol.h"
#include "platform/Session.h"

namespace controlkit {

namespace {

using protocol::kCommandBlockName;

// Of a plain type: nothing to build or free per thread, in a program or a shared library.
thread_local char lastError[512];

// Stores a command whose id is id and remembers the id as this handle's last.
void WriteNew(kudovane_controller *controller, const std::u16string &units, int32_t id) {
  StoreCommand(controller->command.Units(), units);
  controller->lastId = id;
}

// The id of the command in the block now: another controller's, or this one's before a restart.
int32_t HeldId(const kudovane_controller *controller) {
  // An empty block reads as 0, which Note passes over without moving the sequence.
  return CommandId(ReadText(controller->command.Units(), kBlockUnits));
}

}  // namespace

MappedBlock::~MappedBlock() {
  // The view goes before the handle it was mapped from; after a failed Open both are null and
  // nothing is released.
  if (view_)
    platform::Current().UnmapView(view_);
  if (handle_)
    platform::Current().CloseHandle(handle_);
}

bool MappedBlock::Open(const wchar_t *name, const char *shownName, uint32_t bytes) {
  platform::Platform &os = platform::Current();
  handle_ = os.CreateSharedBlock(name, bytes);
  if (!handle_) {
    Fail(KUDOVANE_SYSTEM_ERROR,
         std::string("could not create the shared block ") + shownName + SystemError());
    return false;
  }
  view_ = os.MapView(handle_, bytes);
  if (!view_) {
    Fail(KUDOVANE_SYSTEM_ERROR, "could not map " + std::to_string(bytes) + " bytes of the shared block " +
                                    shownName + SystemError() + "; does it exist with fewer bytes?");
    // Closed at once, so that a later Open starts again.
    os.CloseHandle(handle_);
    handle_ = nullptr;
    return false;
  }
  return true;
}

kudovane_result Fail(kudovane_result result, const std::string &message) {
  // Longer messages are cut to 511 bytes and the terminator.
  std::snprintf(lastError, sizeof lastError, "%s", message.c_str());
  return result;
}

std::string SystemError() {
  return " (system error " + std::to_string(platform::Current().LastError()) + ")";
}

}  // namespace controlkit

using namespace controlkit;

extern "C" {

kudovane_result kudovane_open(kudovane_controller **controller) {
  if (!controller)
    return Fail(KUDOVANE_BAD_ARGUMENT, "kudovane_open: no place for the handle");
  *controller = nullptr;
  const std::string sessionProblem = platform::SessionProblem();
  if (!sessionProblem.empty())
    return Fail(KUDOVANE_BAD_ARGUMENT, "kudovane_open: " + sessionProblem);
  kudovane_controller *opened = new (std::nothrow) kudovane_controller;
  if (!opened)
    return Fail(KUDOVANE_SYSTEM_ERROR, "kudovane_open: out of memory");
  if (!opened->command.Open(kCommandBlockName, "JXKudovane")) {
    delete opened;
    return KUDOVANE_SYSTEM_ERROR;
  }
  opened->ids.Note(HeldId(opened));
  *controller = opened;
  return KUDOVANE_OK;
}

void kudovane_close(kudovane_controller *controller) {
  delete controller;
}

kudovane_result kudovane_show(kudovane_controller *controller, const char *path, int resize_a, int resize_b) {
  if (!controller || !path)
    return Fail(KUDOVANE_BAD_ARGUMENT, "kudovane_show: no controller or no path");
  std::u16string units;
  std::string error;
  if (!CheckPath(path, &units, &error))
    return Fail(KUDOVANE_BAD_ARGUMENT, "kudovane_show: " + error);
  // The block is read again at each call, as another controller may have written since: with 4 as
  // this handle's last id and 9 in the block, the new one is 10.
  const int32_t id = controller->ids.Next(HeldId(controller), false);
  const std::u16string command = PictureCommand(id, units, resize_a, resize_b);
  // Checked on the whole command, since the digits of the id and the resize values count too; a
  // refused command stays unwritten but its number is used up.
  if (command.size() > kPluginReadLimit) {
    return Fail(KUDOVANE_BAD_ARGUMENT,
                "kudovane_show: the command would have " + std::to_string(command.size()) +
                    " UTF-16 characters; the plugin reads " + std::to_string(kPluginReadLimit));
  }
  WriteNew(controller, command, id);
  return KUDOVANE_OK;
}

kudovane_result kudovane_clear(kudovane_controller *controller) {
  if (!controller)
    return Fail(KUDOVANE_BAD_ARGUMENT, "kudovane_clear: no controller");
  const int32_t id = controller->ids.Next(HeldId(controller), true);
  // The text needs no check: it holds no caller input and is at most 17 units long, as in
  // "-2147483647|-|0|0".
  WriteNew(controller, ClearCommand(id), id);
  return KUDOVANE_OK;
}

kudovane_result kudovane_write_text(kudovane_controller *controller, const char *text) {
  if (!controller || !text)
    return Fail(KUDOVANE_BAD_ARGUMENT, "kudovane_write_text: no controller or no text");
  std::u16string units;
  std::string error;
  if (!CheckText(text, &units, &error))
    return Fail(KUDOVANE_BAD_ARGUMENT, error);
  const int32_t id = CommandId(units);
  // The caller chose the id, so it is noted here: after "20|a.png|0|0" the next picture gets at
  // least 21.
  controller->ids.Note(id);
  WriteNew(controller, units, id);
  return KUDOVANE_OK;
}

int32_t kudovane_last_id(const kudovane_controller *controller) {
  // 0 also stands for a handle that has written nothing yet.
  return controller ? controller->lastId : 0;
}

const char *kudovane_last_error(void) {
  // The pointer is to this thread's buffer: the next failure on the thread overwrites it, and a
  // success leaves the old text, so read it only after a failed call.
  return lastError;
}

}  // extern "C"
