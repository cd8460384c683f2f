/*
 * Forwards opening and stopping to the decode worker that both calls get from ModuleDecodeWorker.
 */
#include "source/Workers.h"

#include "image/DecodeWorker.h"

void OpenDecodeWorker() {
  ModuleDecodeWorker().Open();
}

void StopDecodeWorker() {
  ModuleDecodeWorker().Stop();
}
