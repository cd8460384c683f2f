#include "tests/plugin/HeldRead.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// Long enough for any machine under valgrind; reached only when the awaited never comes.
constexpr std::chrono::seconds kPatience{120};
constexpr size_t kMaxEvents = 16;

// Lives for the whole program, so that an allocation racing a watch's end finds it whole;
// its members allocate nothing, so that the hook never calls itself.
struct State {
  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<size_t> heldSize{0};      // 0: no read held
  std::atomic<size_t> recordedSize{0};  // 0: no read only recorded
  const char *heldName = nullptr;
  const char *recordedName = nullptr;
  std::atomic<std::thread::id> watcher{};
  bool holding = false;  // a read waits
  bool released = false;
  const char *events[kMaxEvents] = {};
  size_t eventCount = 0;
};

State &TheState() {
  static State *state = new State;  // never freed: worker threads may outlive main's end
  return *state;
}
std::atomic<bool> watching{false};

void Record(State &state, const char *name) {
  if (state.eventCount < kMaxEvents)
    state.events[state.eventCount++] = name;
  state.changed.notify_all();
}

template <class Ready>
void WaitUntil(State &state, std::unique_lock<std::mutex> &lock, const char *what, Ready ready) {
  if (!state.changed.wait_for(lock, kPatience, ready)) {
    std::fprintf(stderr, "HeldRead: %s within %d s\n", what, int(kPatience.count()));
    std::abort();
  }
}

// A read's block holds the file's bytes and whatever header its allocator puts before them.
constexpr size_t kMostHeader = 32;

// The watched size whose read takes a block of size, or 0.
size_t ReadOf(size_t size, size_t watched) {
  return watched != 0 && size >= watched && size - watched <= kMostHeader ? watched : 0;
}

// Called for every block the program allocates.
void Allocating(size_t size) {
  if (!watching.load(std::memory_order_acquire))
    return;
  State &state = TheState();
  if (!ReadOf(size, state.heldSize.load()) && !ReadOf(size, state.recordedSize.load()))
    return;
  // The watcher's own blocks, some made with the lock held, pass.
  if (std::this_thread::get_id() == state.watcher.load())
    return;
  std::unique_lock<std::mutex> lock(state.mutex);
  if (ReadOf(size, state.recordedSize.load())) {
    state.recordedSize = 0;
    Record(state, state.recordedName);
    return;
  }
  if (!ReadOf(size, state.heldSize.load()))
    return;
  state.heldSize = 0;
  Record(state, state.heldName);
  state.holding = true;
  state.changed.notify_all();
  WaitUntil(state, lock, "a held read was not let go", [&] { return state.released; });
  state.holding = false;
}

void *Allocate(size_t size) {
  Allocating(size);
  return std::malloc(size ? size : 1);
}

}  // namespace

void *operator new(std::size_t size) {
  if (void *block = Allocate(size))
    return block;
  throw std::bad_alloc();
}
void *operator new[](std::size_t size) {
  return operator new(size);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  return Allocate(size);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
  return Allocate(size);
}
void operator delete(void *block) noexcept {
  std::free(block);
}
void operator delete[](void *block) noexcept {
  std::free(block);
}
void operator delete(void *block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void *block, std::size_t) noexcept {
  std::free(block);
}

HeldRead::HeldRead() {
  State &state = TheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.watcher = std::this_thread::get_id();
  state.released = false;
  state.eventCount = 0;
  watching.store(true, std::memory_order_release);
}

HeldRead::~HeldRead() {
  Release();
  State &state = TheState();
  std::unique_lock<std::mutex> lock(state.mutex);
  state.heldSize = 0;
  state.recordedSize = 0;
  WaitUntil(state, lock, "a released read did not go on", [&] { return !state.holding; });
  watching.store(false, std::memory_order_release);
}

void HeldRead::Watch(const std::string &path, const char *name, bool hold) {
  const size_t size = size_t(std::filesystem::file_size(path));
  State &state = TheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (hold) {
    state.heldName = name;
    state.heldSize = size;
  } else {
    state.recordedName = name;
    state.recordedSize = size;
  }
}

void HeldRead::Note(const char *name) {
  State &state = TheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  Record(state, name);
}

void HeldRead::WaitHeld() {
  State &state = TheState();
  std::unique_lock<std::mutex> lock(state.mutex);
  WaitUntil(state, lock, "the watched read did not begin", [&] { return state.holding; });
}

void HeldRead::WaitEvents(size_t count) {
  State &state = TheState();
  std::unique_lock<std::mutex> lock(state.mutex);
  WaitUntil(state, lock, "the events awaited did not come", [&] { return state.eventCount >= count; });
}

void HeldRead::Release() {
  State &state = TheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.released = true;
  state.changed.notify_all();
}

std::vector<std::string> HeldRead::Events() {
  State &state = TheState();
  std::vector<std::string> events;
  std::lock_guard<std::mutex> lock(state.mutex);
  for (size_t i = 0; i < state.eventCount; ++i)
    events.push_back(state.events[i]);
  return events;
}

void WriteNoisyPng(const std::string &path, int width, int height, unsigned seed) {
  std::minstd_rand random(seed);
  std::vector<uint8_t> pixels(size_t(width) * height * 4);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = i % 4 == 3 ? 0xFF : uint8_t(random());
  stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4);
}
