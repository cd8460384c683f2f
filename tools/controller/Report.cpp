#include "tools/controller/Report.h"

#include <cstdio>

namespace tool {

namespace {

bool TookCommand(const kudovane_source_status &source, int32_t id) {
  return !source.stale && source.has_command && source.command_id == id;
}

std::string Count(size_t count, const char *one, const char *many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Size(const kudovane_source_status &source) {
  return std::to_string(source.width) + "x" + std::to_string(source.height);
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

}  // namespace

const char *StateName(kudovane_state state) {
  switch (state) {
    case KUDOVANE_STATE_LOADING:
      return "loading";
    case KUDOVANE_STATE_SHOWN:
      return "shown";
    case KUDOVANE_STATE_FAILED:
      return "failed";
    case KUDOVANE_STATE_EMPTY:
      return "empty";
  }
  return "unknown";
}

std::string SourceLine(const kudovane_source_status &source) {
  std::string line = std::string(source.scene) + " " + source.source + " " +
                     (source.has_command ? std::to_string(source.command_id) : std::string("none")) + " " +
                     StateName(source.state) + " \"" + source.path + (source.path_cut ? "...\"" : "\"") +
                     " " + Size(source);
  if (source.stale)
    line += " stale: host " + std::to_string(source.host_process_id) + " has ended";
  return line;
}

std::string OutcomeSentence(int32_t id, kudovane_outcome outcome, double seconds,
                            const std::vector<kudovane_source_status> &sources) {
  const std::string command = "command " + std::to_string(id);
  std::vector<const kudovane_source_status *> took;
  for (const kudovane_source_status &source : sources) {
    if (TookCommand(source, id))
      took.push_back(&source);
  }
  switch (outcome) {
    case KUDOVANE_OUTCOME_SHOWN: {
      std::string where;
      size_t shown = 0;
      for (const kudovane_source_status *source : took) {
        if (source->state != KUDOVANE_STATE_SHOWN && source->state != KUDOVANE_STATE_EMPTY)
          continue;
        where += std::string(shown++ ? ", " : "") + "scene " + source->scene + " source " + source->source +
                 " (" + Size(*source) + ")";
      }
      return command + " shows in " + Count(shown, "source", "sources") + ": " + where;
    }
    case KUDOVANE_OUTCOME_FAILED:
      return command + " failed: every source that took it (" + Count(took.size(), "source", "sources") +
             ") could not load \"" + (took.empty() ? "" : took[0]->path) +
             "\": the error texture shows there";
    case KUDOVANE_OUTCOME_STILL_LOADING:
      return command + " was taken by " + Count(took.size(), "source", "sources") +
             " but still loading after " + Seconds(seconds) + " s";
    case KUDOVANE_OUTCOME_NOT_TAKEN:
      break;
  }
  return command + " was not taken: no running source took it within " + Seconds(seconds) + " s";
}

}  // namespace tool
