#include "FakePlatform.h"

#include <cstring>

namespace {
int windowToken;  // address used as the fake window
}

FakePlatform::FakePlatform() {
  // The platform in place until now is kept for the destructor, so nested fakes have to be
  // destroyed in reverse order.
  previous_ = platform::SetCurrent(this);
}

FakePlatform::~FakePlatform() {
  platform::SetCurrent(previous_ == this ? nullptr : previous_);
}

FakePlatform::Block &FakePlatform::MakeBlock(const std::wstring &name, uint32_t size) {
  auto block = std::make_shared<Block>();
  block->name = name;
  block->bytes.assign(size, 0);
  // A block replaced here lives on for the handles and views that hold it; only later lookups by
  // name find the new one.
  blocks[name] = block;
  return *block;
}

FakePlatform::Block *FakePlatform::FindBlock(const std::wstring &name) {
  auto it = blocks.find(name);
  return it == blocks.end() ? nullptr : it->second.get();
}

void FakePlatform::WriteUtf16(const std::wstring &name, const std::u16string &text, bool terminate) {
  Block *block = FindBlock(name);
  if (!block)
    block = &MakeBlock(name, 8192);
  size_t units = text.size() + (terminate ? 1 : 0);
  // Text too long for the block is cut to its size. Three characters with the terminator are 4
  // units, so 8 bytes are copied; whatever lies behind them in the block stays.
  size_t bytes = units * 2 < block->bytes.size() ? units * 2 : block->bytes.size();
  std::u16string withZero = text;
  withZero.push_back(u'\0');
  std::memcpy(block->bytes.data(), withZero.data(), bytes);
}

bool FakePlatform::IsStatusBlock(const std::wstring &name) {
  return name == L"JXKudovaneStatus";
}

platform::Handle FakePlatform::CreateStatusBlock(const wchar_t *name, uint32_t size) {
  ++statusCreateCalls;
  auto it = blocks.find(name);
  std::shared_ptr<Block> block = it != blocks.end() ? it->second : nullptr;
  if (!block) {
    MakeBlock(name, size);
    block = blocks[name];
  }
  ++block->openHandles;
  handles_.push_back(std::make_unique<HandleRecord>(HandleRecord{block}));
  return handles_.back().get();
}

platform::Handle FakePlatform::CreateSharedBlock(const wchar_t *name, uint32_t size) {
  if (name && IsStatusBlock(name))
    return CreateStatusBlock(name, size);
  ++createCalls;
  createRequests.emplace_back(name, size);
  if (failCreateBlock) {
    lastError_ = createBlockError;
    return nullptr;
  }
  auto it = blocks.find(name);
  std::shared_ptr<Block> block = it != blocks.end() ? it->second : nullptr;
  if (!block) {
    MakeBlock(name, size);
    block = blocks[name];
    lastError_ = 0;
  } else {
    lastError_ = platform::kErrorAlreadyExists;
  }
  ++block->openHandles;
  handles_.push_back(std::make_unique<HandleRecord>(HandleRecord{block}));
  return handles_.back().get();
}

void *FakePlatform::MapView(platform::Handle handle, uint32_t size) {
  auto *record = static_cast<HandleRecord *>(handle);
  if (record && record->block && IsStatusBlock(record->block->name)) {
    if (size > record->block->bytes.size())
      return nullptr;
    ++statusLiveViews;
    views_[record->block->bytes.data()] = record->block;
    return record->block->bytes.data();
  }
  ++mapCalls;
  if (failMapView || !record || !record->block || size > record->block->bytes.size()) {
    lastError_ = mapViewError;
    return nullptr;
  }
  void *view = record->block->bytes.data();
  views_[view] = record->block;
  ++liveViews;
  return view;
}

void FakePlatform::UnmapView(void *view) {
  auto it = views_.find(view);
  if (it != views_.end() && IsStatusBlock(it->second->name)) {
    views_.erase(it);
    --statusLiveViews;
    return;
  }
  ++unmapCalls;
  if (views_.erase(view))
    --liveViews;
}

void FakePlatform::CloseHandle(platform::Handle handle) {
  auto *closing = static_cast<HandleRecord *>(handle);
  if (closing && closing->block && IsStatusBlock(closing->block->name)) {
    --closing->block->openHandles;
    closing->block.reset();
    return;
  }
  ++closeCalls;
  for (auto &record : handles_) {
    if (record.get() == handle && record->block) {
      --record->block->openHandles;
      record->block.reset();
    }
  }
}

platform::Window FakePlatform::FindWindowByTitle(const wchar_t *title) {
  return windowExists && windowTitle == title ? &windowToken : nullptr;
}

void FakePlatform::RecordMessage(uint32_t message, uintptr_t wParam, intptr_t lParam, int64_t timeoutMs) {
  Message sent{message, wParam, lParam, timeoutMs, {}};
  // Copied at sending time, so a later overwrite of the block does not change what the test sees
  // for this message.
  if (Block *block = FindBlock(L"QuendrixFace"))
    sent.notificationBlock = block->bytes;
  messages.push_back(sent);
}

intptr_t FakePlatform::SendMessageTo(platform::Window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  RecordMessage(message, wParam, lParam, -1);
  return 0;
}

bool FakePlatform::SendMessageWithTimeout(platform::Window, uint32_t message, uintptr_t wParam,
                                          intptr_t lParam, uint32_t timeoutMs, intptr_t *result) {
  // Recorded before sendError is considered: a message that fails still appears in messages.
  RecordMessage(message, wParam, lParam, timeoutMs);
  *result = 0;
  if (sendError != 0) {
    lastError_ = sendError;
    return false;
  }
  return true;
}

intptr_t FakePlatform::ShellExecute(const char *verb, const char *file, const char *parameters,
                                    const char *directory, int show) {
  launches.push_back(
      {verb ? verb : "", file ? file : "", parameters ? parameters : "", directory != nullptr, show});
  // As with the Windows function, results above 32 mean success, and only a failure sets the
  // error.
  if (launchResult <= 32)
    lastError_ = launchError;
  return launchResult;
}

bool FakePlatform::CreateGuid(platform::Guid *guid) {
  ++guidCounter;
  // The first GUID starts with 0xA0000001, the second with 0xA0000002; the other fields stay
  // fixed.
  guid->data1 = 0xA0000000u + static_cast<uint32_t>(guidCounter);
  guid->data2 = 0x0B0B;
  guid->data3 = 0x0C0C;
  for (int i = 0; i < 8; ++i)
    guid->data4[i] = static_cast<uint8_t>(0xD0 + i);
  return true;
}

int64_t FakePlatform::Time64() {
  return now;
}

uint32_t FakePlatform::ProcessId() {
  return processId;
}

int64_t FakePlatform::TimeMs() {
  return nowMs;
}

bool FakePlatform::ProcessAlive(uint32_t id) {
  return id != 0 && endedProcesses.count(id) == 0;
}

uint32_t FakePlatform::LastError() {
  return lastError_;
}

int FakePlatform::Utf8ToUtf16(const char *text, char16_t *out, int capacity) {
  return platform::Native().Utf8ToUtf16(text, out, capacity);
}

bool FakePlatform::GetFileInfo(const wchar_t *path, platform::FileInfo *info) {
  ++fileInfoCalls;
  if (nativeFiles)
    return platform::Native().GetFileInfo(path, info);
  auto it = files.find(path);
  if (it == files.end()) {
    lastError_ = platform::kErrorFileNotFound;
    return false;
  }
  *info = it->second;
  return true;
}

bool FakePlatform::CanOpenForReading(const wchar_t *path) {
  ++openChecks;
  if (nativeFiles)
    return platform::Native().CanOpenForReading(path);
  // Existence is checked first, so a path listed only in unopenable reports a missing file; for
  // access denied it must be in files as well.
  if (!files.count(path)) {
    lastError_ = platform::kErrorFileNotFound;
    return false;
  }
  if (unopenable.count(path)) {
    lastError_ = platform::kErrorAccessDenied;
    return false;
  }
  return true;
}
