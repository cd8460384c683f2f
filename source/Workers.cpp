#include "source/Workers.h"

#include "image/worker/DecodeWorker.h"

void OpenDecodeWorker() {
  ModuleDecodeWorker().Open();
}

void StopDecodeWorker() {
  ModuleDecodeWorker().Stop();
}
