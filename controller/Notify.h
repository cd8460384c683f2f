// Telling the controller which scene and source to serve, or starting it.
#pragma once

#include "host/OBSApi.h"

// Notifies the controller through the block "QuendrixFace" and message 1045 when its window
// is open, waiting at most a second for the window to handle the message, else launches it
// with both identifiers on its command line. Returns -1 when the request is dropped (less
// than 2 s after the previous one, or identifiers too long to send whole), 0 after
// notifying (answered or not) or launching, else the launch's error code.
int NotifyController(String guid, String sceneGuid);

// Unmaps and closes the notification block and forgets the last request's time, so that
// the next request starts clean; the module's last call.
void ReleaseNotifyState();
