#include "source/Workers.h"

#include "image/DecodeWorker.h"

void StopDecodeWorker() {
  ModuleDecodeWorker().Stop();
}
