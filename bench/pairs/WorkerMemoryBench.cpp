// What the decode worker keeps resident after loads of 3840x2160 PNGs whose results it
// frees itself, as sources do. Each run is a child process of its own, so that no run
// inherits another's heap; resident memory comes from /proc.
#include <benchmark/benchmark.h>

#if defined(__linux__)
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/pairs/Pictures.h"
#include "image/PictureLoadJob.h"
#include "image/worker/DecodeWorker.h"
#include "tests/support/WorkerGate.h"

namespace {

// Loads at once (sources loading side by side) and loads in all.
const int kAtOnce = 4;
const int kLoads = 48;

// Resident memory of this process in MiB.
double ResidentMiB() {
  long pages = 0, resident = 0;
  FILE *statm = std::fopen("/proc/self/statm", "r");
  if (!statm)
    return 0;
  if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
    resident = 0;
  std::fclose(statm);
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Resident {
  double before = 0;
  double after = 0;
};

// In the child: the loads, kAtOnce at a time, each job freed on the worker once done.
Resident LoadAndFree() {
  const bench::PicturePair &pair = bench::PngPair(3840, 2160);
  DecodeWorker worker(kAtOnce);
  WorkerGate gate(worker);
  Resident resident;
  resident.before = ResidentMiB();
  for (int done = 0; done < kLoads; done += kAtOnce) {
    std::vector<std::shared_ptr<PictureLoadJob>> jobs;
    for (int i = 0; i < kAtOnce; ++i) {
      const std::wstring &path = (done + i) % 2 ? pair.second.path : pair.first.path;
      jobs.push_back(std::make_shared<PictureLoadJob>(nullptr, path, PictureKindOf(path.c_str()), false));
      worker.Post(jobs.back());
    }
    gate.WaitIdle();
    for (auto &job : jobs)
      worker.Post(std::make_shared<FreeJob>(std::move(job)));
    gate.WaitIdle();
  }
  resident.after = ResidentMiB();
  return resident;
}

void BM_WorkerResidentAfterLoads(benchmark::State &state) {
  bench::PngPair(3840, 2160);  // written by the parent, once
  Resident resident;
  for (auto _ : state) {
    int pipe_[2];
    if (pipe(pipe_) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    const pid_t child = fork();
    if (child == 0) {
      close(pipe_[0]);
      const Resident measured = LoadAndFree();
      const ssize_t written = write(pipe_[1], &measured, sizeof measured);
      _exit(written == sizeof measured ? 0 : 1);
    }
    close(pipe_[1]);
    const bool read_ = read(pipe_[0], &resident, sizeof resident) == sizeof resident;
    close(pipe_[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!read_ || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the child did not report");
      return;
    }
  }
  state.counters["resident_before_mib"] = resident.before;
  state.counters["resident_after_mib"] = resident.after;
  state.counters["resident_ratio"] = resident.before > 0 ? resident.after / resident.before : 0;
}
BENCHMARK(BM_WorkerResidentAfterLoads)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
#endif
