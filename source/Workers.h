// The threads the sources use, as the module's entry points see them.
#pragma once

// Lets the decode worker take loads again after StopDecodeWorker: the module's first call.
void OpenDecodeWorker();
// Stops the decode worker and joins its threads; queued jobs are dropped, running ones
// cancelled. Loads are refused afterwards, so sources load on the calling thread. The
// module's last call, after every source is gone.
void StopDecodeWorker();
