// What the controller tells of the sources: a line per source for the status mode, and the
// sentence that ends a send that waited for its command.
#pragma once

#include <string>
#include <vector>

#include "kudovane_control.h"

namespace tool {

// "loading", "shown", "failed" or "empty".
const char *StateName(kudovane_state state);
// One line: scene, source, last command id ("none" before the first), state, the path in
// double quotes and the natural size, as in
// {A} {B} 7 shown "C:\pics\a.png" 80x60
// with " stale: host 123 has ended" after it for an entry its host left behind.
std::string SourceLine(const kudovane_source_status &source);
// The sentence for what became of command id: where it shows, that every source that took
// it failed, or that the time ran out; sources are those listed when the wait ended.
std::string OutcomeSentence(int32_t id, kudovane_outcome outcome, double seconds,
                            const std::vector<kudovane_source_status> &sources);

}  // namespace tool
