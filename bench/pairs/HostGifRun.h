// A run of the real-time host program, kudovane-host, on a scene of sources that each play
// the same marked GIF: the host draws every frame at 60 fps of real time and writes the frame
// mark each item showed (--marks); the frames each GIF showed late or never are counted.
#pragma once

#include <string>

#include "bench/pairs/LateFrames.h"

namespace bench {

// Runs kudovane-host of the current folder (the run folder) in real time at 60 fps on a
// scene of gifs sources, each playing gifPath drawn small on the canvas, for measuredSeconds
// and a few seconds more to start; the frames shown late or never. With cores (taskset's list
// form, such as "0-6"), the host may use only those.
LateCount RunHostGifs(const std::string &gifPath, int gifs, double measuredSeconds,
                      const std::string &cores = "");

}  // namespace bench
