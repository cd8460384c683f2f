// Resident memory of a stand-in host process (kudovane_resident, started once per figure):
// one source flooded with commands naming 3840x2160 PNGs, and a hundred sources each showing
// one, loaded in the background beside the same loaded on the calling thread. Each figure is
// a process's own VmRSS; the benchmark's time is the processes' run and means nothing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "bench/pairs/Fixtures.h"
#include "bench/pairs/Pictures.h"

namespace {

const int kFloodCommands = 50;
const int kSources = 100;
// A 3840x2160 picture's pixels, as the host's texture holds them.
const double kPictureBytes = 3840.0 * 2160.0 * 4.0;

std::string Narrow(const std::wstring &text) {
  return std::string(text.begin(), text.end());
}

// Runs kudovane_resident, beside this program, with arguments; its "name value" lines, or
// nothing when it failed.
std::map<std::string, double> RunResident(const std::vector<std::string> &arguments) {
  std::string command =
      "'" + (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kudovane_resident").string() +
      "'";
  for (const std::string &argument : arguments)
    command += " '" + argument + "'";
  std::map<std::string, double> figures;
  FILE *child = popen(command.c_str(), "r");
  if (!child)
    return figures;
  char name[64];
  double value = 0.0;
  while (std::fscanf(child, "%63s %lf", name, &value) == 2)
    figures[name] = value;
  if (pclose(child) != 0)
    figures.clear();
  return figures;
}

// kFloodCommands names of the two 3840x2160 PNGs in turn, each a link of its own, so that
// every command names another file and changes the picture.
std::vector<std::string> FloodPaths() {
  const bench::PicturePair &pair = bench::PngPair(3840, 2160);
  std::vector<std::string> paths;
  for (int i = 0; i < kFloodCommands; ++i) {
    const std::string target = Narrow(i % 2 == 0 ? pair.first.path : pair.second.path);
    const std::string link = bench::PictureFolder() + "/flood-" + std::to_string(i) + ".png";
    std::error_code error;
    std::filesystem::remove(link, error);
    std::filesystem::create_hard_link(target, link, error);
    paths.push_back(error ? target : link);
  }
  return paths;
}

// 50 commands in a second at one source, which showed a small picture: resident memory once
// the last shows and memory holds still, beside what it was before plus the picture's pixels.
// The range's argument is the wait after the last command in seconds; 0 waits for the still.
void BM_FloodResident(benchmark::State &state) {
  std::vector<std::string> arguments{"flood", std::to_string(state.range(0)), Narrow(bench::PngPath())};
  for (const std::string &path : FloodPaths())
    arguments.push_back(path);
  std::map<std::string, double> figures;
  for (auto _ : state)
    figures = RunResident(arguments);
  if (figures.empty() || figures["shown_width"] != 3840.0) {
    state.SkipWithError("the flood's process failed");
    return;
  }
  state.counters["before_mb"] = figures["before_bytes"] / 1e6;
  state.counters["after_mb"] = figures["after_bytes"] / 1e6;
  state.counters["peak_mb"] = figures["peak_bytes"] / 1e6;
  state.counters["settle_ms"] = figures["settle_ms"];
  state.counters["after_command_ms"] = figures["after_ms"];
  state.counters["resident_ratio"] = figures["after_bytes"] / (figures["before_bytes"] + kPictureBytes);
}
BENCHMARK(BM_FloodResident)->Arg(0)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);

// kSources sources each given a 3840x2160 PNG by the host: resident memory once all show it,
// loaded in the background beside loaded on the calling thread, each in a process of its own.
void BM_HundredSourcesResident(benchmark::State &state) {
  const std::string start = Narrow(bench::PngPath());
  const std::string path = Narrow(bench::PngPair(3840, 2160).first.path);
  std::map<std::string, double> calling, background;
  for (auto _ : state) {
    calling = RunResident({"sources", "calling", std::to_string(kSources), start, path});
    background = RunResident({"sources", "background", std::to_string(kSources), start, path});
  }
  if (calling.empty() || background.empty()) {
    state.SkipWithError("a sources process failed");
    return;
  }
  state.counters["calling_shown_mb"] = calling["shown_bytes"] / 1e6;
  state.counters["calling_peak_mb"] = calling["peak_bytes"] / 1e6;
  state.counters["background_shown_mb"] = background["shown_bytes"] / 1e6;
  state.counters["background_after_mb"] = background["after_bytes"] / 1e6;
  state.counters["background_peak_mb"] = background["peak_bytes"] / 1e6;
  state.counters["resident_ratio"] = background["shown_bytes"] / calling["shown_bytes"];
}
BENCHMARK(BM_HundredSourcesResident)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);

}  // namespace
