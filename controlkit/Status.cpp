// The status block's calls: list the sources as the plugin last wrote them, and wait until
// a command's picture shows or has failed everywhere it was taken.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "controlkit/Controller.h"
#include "controlkit/Text.h"
#include "controller/StatusLayout.h"

namespace controlkit {

namespace {

using status::Entry;

// A consistent copy of an entry, with whether its writer's process still runs.
struct EntryCopy {
  uint64_t owner;
  Entry entry;
};

// Tries to read an entry that a writer may be changing: this many times, pausing between
// tries, before it is taken as left half written by a writer that ended.
constexpr int kReadTries = 200;

// Copies the entry's body under its sequence count; false while a write is under way.
bool TryCopy(Entry *slot, EntryCopy *copy) {
  const uint32_t before = __atomic_load_n(&slot->sequence, __ATOMIC_ACQUIRE);
  if (before & 1u)
    return false;
  copy->owner = __atomic_load_n(&slot->owner, __ATOMIC_RELAXED);
  const uint32_t *from = status::BodyWords(slot);
  uint32_t *to = status::BodyWords(&copy->entry);
  for (size_t i = 0; i < status::kBodyWords; ++i)
    to[i] = __atomic_load_n(&from[i], __ATOMIC_RELAXED);
  __atomic_thread_fence(__ATOMIC_ACQUIRE);
  return __atomic_load_n(&slot->sequence, __ATOMIC_RELAXED) == before;
}

// Reads an entry whole; false when it is free or stays half written (its writer ended
// within a write, or is held up far longer than a write takes).
bool ReadEntry(Entry *slot, EntryCopy *copy) {
  for (int attempt = 0; attempt < kReadTries; ++attempt) {
    if (TryCopy(slot, copy))
      return copy->owner != 0 && copy->entry.state != status::kFree;
    // A write takes well under a microsecond: let the writer finish before looking again.
    if (attempt < 3)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

std::string Utf8Of(const char16_t *units, uint32_t count, uint32_t capacity) {
  return Utf16ToUtf8(std::u16string(units, count < capacity ? count : capacity));
}

void CopyText(const std::string &text, char *out, size_t size) {
  std::snprintf(out, size, "%s", text.c_str());
}

void Describe(const EntryCopy &copy, bool stale, kudovane_source_status *out) {
  const Entry &entry = copy.entry;
  std::memset(out, 0, sizeof *out);
  CopyText(Utf8Of(entry.scene, entry.sceneUnits, status::kIdUnits), out->scene, sizeof out->scene);
  CopyText(Utf8Of(entry.source, entry.sourceUnits, status::kIdUnits), out->source, sizeof out->source);
  CopyText(Utf8Of(entry.path, entry.pathUnits, status::kPathUnits), out->path, sizeof out->path);
  out->has_command = (entry.flags & status::kHasCommand) ? 1 : 0;
  out->command_id = entry.commandId;
  out->state = static_cast<kudovane_state>(entry.state);
  out->path_cut = (entry.flags & status::kPathCut) ? 1 : 0;
  out->width = entry.width;
  out->height = entry.height;
  out->host_process_id = entry.processId;
  out->written_ms = entry.writtenMs;
  out->stale = stale ? 1 : 0;
}

bool LaidOutAsKnown(void *view) {
  status::Header *header = status::HeaderOf(view);
  return __atomic_load_n(&header->magic, __ATOMIC_ACQUIRE) == status::kMagic &&
         __atomic_load_n(&header->version, __ATOMIC_RELAXED) == status::kVersion &&
         __atomic_load_n(&header->entryCount, __ATOMIC_RELAXED) == status::kEntryCount &&
         __atomic_load_n(&header->entryBytes, __ATOMIC_RELAXED) == status::kEntryBytes;
}

// Every listed source, in entry order; false with the error set when the block cannot be had.
bool ListAll(kudovane_controller *controller, std::vector<kudovane_source_status> *sources) {
  sources->clear();
  if (!controller->status.IsOpen() &&
      !controller->status.Open(status::kBlockName, "JXKudovaneStatus", status::kBlockBytes))
    return false;
  void *view = controller->status.View();
  // A block no host has written yet (or of another layout) lists no source.
  if (!LaidOutAsKnown(view))
    return true;
  platform::Platform &os = platform::Current();
  for (uint32_t i = 0; i < status::kEntryCount; ++i) {
    EntryCopy copy;
    if (!ReadEntry(status::EntryOf(view, i), &copy))
      continue;
    kudovane_source_status source;
    Describe(copy, !os.ProcessAlive(copy.entry.processId), &source);
    sources->push_back(source);
  }
  return true;
}

// What the running sources say of command id so far; 0 while it is still open. Failed
// everywhere is said once every running source took the command, or when the time is up,
// so that a source that fails first does not speak for one that has not polled yet.
kudovane_outcome Judge(const std::vector<kudovane_source_status> &sources, int32_t id, bool timedOut) {
  bool taken = false, loading = false, everyoneTook = true;
  for (const kudovane_source_status &source : sources) {
    if (source.stale)
      continue;
    if (!source.has_command || source.command_id != id) {
      everyoneTook = false;
      continue;
    }
    taken = true;
    const bool shown =
        source.state == KUDOVANE_STATE_SHOWN || (id < 0 && source.state == KUDOVANE_STATE_EMPTY);
    if (shown)
      return KUDOVANE_OUTCOME_SHOWN;
    loading = loading || source.state == KUDOVANE_STATE_LOADING;
  }
  if (taken && !loading && (everyoneTook || timedOut))
    return KUDOVANE_OUTCOME_FAILED;
  if (!timedOut)
    return static_cast<kudovane_outcome>(0);
  return taken ? KUDOVANE_OUTCOME_STILL_LOADING : KUDOVANE_OUTCOME_NOT_TAKEN;
}

}  // namespace

}  // namespace controlkit

using namespace controlkit;

extern "C" {

kudovane_result kudovane_list_sources(kudovane_controller *controller, kudovane_source_status *entries,
                                      int capacity, int *count) {
  if (!controller || !count || capacity < 0 || (!entries && capacity > 0))
    return Fail(KUDOVANE_BAD_ARGUMENT,
                "kudovane_list_sources: no controller, no count or no room for the entries");
  *count = 0;
  std::vector<kudovane_source_status> sources;
  if (!ListAll(controller, &sources))
    return KUDOVANE_SYSTEM_ERROR;
  for (size_t i = 0; i < sources.size() && i < static_cast<size_t>(capacity); ++i)
    entries[i] = sources[i];
  *count = static_cast<int>(sources.size());
  return KUDOVANE_OK;
}

kudovane_result kudovane_wait_shown(kudovane_controller *controller, int32_t command_id, int timeout_ms,
                                    kudovane_outcome *outcome) {
  if (!controller || !outcome || timeout_ms < 0)
    return Fail(KUDOVANE_BAD_ARGUMENT,
                "kudovane_wait_shown: no controller, no outcome or a negative timeout");
  const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::vector<kudovane_source_status> sources;
  for (;;) {
    const bool timedOut = std::chrono::steady_clock::now() >= due;
    if (!ListAll(controller, &sources))
      return KUDOVANE_SYSTEM_ERROR;
    *outcome = Judge(sources, command_id, timedOut);
    if (*outcome == KUDOVANE_OUTCOME_SHOWN || *outcome == KUDOVANE_OUTCOME_FAILED)
      return KUDOVANE_OK;
    if (*outcome != 0)
      return KUDOVANE_TIMEOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // extern "C"
