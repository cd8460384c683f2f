// The threads the sources use, as the module's entry points see them.
#pragma once

// Stops the decode worker and joins its threads; queued jobs are dropped. The module's
// last call, after every source is gone.
void StopDecodeWorker();
