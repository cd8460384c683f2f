// The lines the controller prints of the sources: status lines and what became of a command.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/controller/Report.h"

namespace {

kudovane_source_status Source(const char *source, int id, kudovane_state state, unsigned width,
                              unsigned height, const char *path = "/p/a.png") {
  kudovane_source_status s = {};
  std::snprintf(s.scene, sizeof s.scene, "{S}");
  std::snprintf(s.source, sizeof s.source, "%s", source);
  std::snprintf(s.path, sizeof s.path, "%s", path);
  s.has_command = id != 0;
  s.command_id = id;
  s.state = state;
  s.width = width;
  s.height = height;
  s.host_process_id = 77;
  return s;
}

TEST(Report, AStatusLineHoldsSceneSourceIdStatePathAndSize) {
  EXPECT_EQ(tool::SourceLine(Source("{A}", 7, KUDOVANE_STATE_SHOWN, 80, 60)),
            "{S} {A} 7 shown \"/p/a.png\" 80x60");
  kudovane_source_status before = Source("{A}", 0, KUDOVANE_STATE_LOADING, 0, 0);
  EXPECT_EQ(tool::SourceLine(before), "{S} {A} none loading \"/p/a.png\" 0x0");
  kudovane_source_status left = Source("{A}", 7, KUDOVANE_STATE_FAILED, 32, 32);
  left.stale = 1;
  left.path_cut = 1;
  EXPECT_EQ(tool::SourceLine(left), "{S} {A} 7 failed \"/p/a.png...\" 32x32 stale: host 77 has ended");
}

TEST(Report, TheSentenceNamesWhereACommandShowsOrWhyNot) {
  const std::vector<kudovane_source_status> sources = {Source("{A}", 7, KUDOVANE_STATE_SHOWN, 80, 60),
                                                       Source("{B}", 7, KUDOVANE_STATE_FAILED, 32, 32),
                                                       Source("{C}", 6, KUDOVANE_STATE_SHOWN, 10, 10)};
  EXPECT_EQ(tool::OutcomeSentence(7, KUDOVANE_OUTCOME_SHOWN, 5, sources),
            "command 7 shows in 1 source: scene {S} source {A} (80x60)");
  const std::vector<kudovane_source_status> failed = {sources[1],
                                                      Source("{D}", 7, KUDOVANE_STATE_FAILED, 32, 32)};
  EXPECT_EQ(tool::OutcomeSentence(7, KUDOVANE_OUTCOME_FAILED, 5, failed),
            "command 7 failed: every source that took it (2 sources) could not load \"/p/a.png\": the error "
            "texture shows there");
  EXPECT_EQ(tool::OutcomeSentence(8, KUDOVANE_OUTCOME_NOT_TAKEN, 0.5, sources),
            "command 8 was not taken: no running source took it within 0.5 s");
  EXPECT_EQ(tool::OutcomeSentence(7, KUDOVANE_OUTCOME_STILL_LOADING, 2,
                                  {Source("{A}", 7, KUDOVANE_STATE_LOADING, 0, 0)}),
            "command 7 was taken by 1 source but still loading after 2 s");
}

}  // namespace
