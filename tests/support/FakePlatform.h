// A platform for unit tests: shared blocks in memory, a window that may or may not
// exist, launches recorded, and the clock, errors, process id and file information chosen
// by the test.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Platform.h"

class FakePlatform : public platform::Platform {
public:
  struct Block {
    std::wstring name;
    std::vector<uint8_t> bytes;
    int openHandles = 0;
  };
  struct Message {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    int64_t timeoutMs;  // -1 for SendMessageTo, which waits as long as it takes
    // Copy of the named block "QuendrixFace" (if any) at the time the message was sent.
    std::vector<uint8_t> notificationBlock;
  };
  struct Launch {
    std::string verb, file, parameters;
    bool hasDirectory;
    int show;
  };

  // Installs itself as the current platform; the destructor restores the real one.
  FakePlatform();
  ~FakePlatform() override;

  // ---- what the test sets ----
  bool failCreateBlock = false;   // CreateSharedBlock gives no handle
  bool failMapView = false;       // MapView gives no view
  uint32_t createBlockError = 5;  // LastError after a failed create
  uint32_t mapViewError = 8;      // LastError after a failed map
  bool windowExists = false;      // FindWindowByTitle finds the controller
  uint32_t sendError = 0;         // when set, SendMessageWithTimeout fails with this LastError
  std::wstring windowTitle = L"QuendrixKudovane\u63a7\u5236\u53f0";
  intptr_t launchResult = 42;  // ShellExecute's result; <= 32 is a failure
  uint32_t launchError = 2;    // LastError after a failed launch
  int64_t now = 1000;          // Time64
  uint32_t processId = 4242;
  int guidCounter = 0;  // each CreateGuid gives the next value

  // ---- what the test reads ----
  std::map<std::wstring, std::shared_ptr<Block>> blocks;
  std::vector<Message> messages;
  std::vector<Launch> launches;
  int createCalls = 0, mapCalls = 0, unmapCalls = 0, closeCalls = 0;
  int liveViews = 0;
  std::vector<std::pair<std::wstring, uint32_t>> createRequests;  // name and size asked for
  // The sources' status block is counted apart, and the failures above leave it alone, so
  // that the counts above stay those of the command and notification blocks.
  int statusCreateCalls = 0, statusLiveViews = 0;
  // Process ids that ProcessAlive reports as gone; every other id runs.
  std::set<uint32_t> endedProcesses;
  int64_t nowMs = 1000000;  // TimeMs

  // Makes (or replaces) a block as another process would, with size bytes.
  Block &MakeBlock(const std::wstring &name, uint32_t size);
  Block *FindBlock(const std::wstring &name);
  // Writes text as zero-terminated UTF-16 at the start of the block (creating it with 8192 bytes).
  void WriteUtf16(const std::wstring &name, const std::u16string &text, bool terminate = true);

  platform::Handle CreateSharedBlock(const wchar_t *name, uint32_t size) override;
  void *MapView(platform::Handle block, uint32_t size) override;
  void UnmapView(void *view) override;
  void CloseHandle(platform::Handle handle) override;
  platform::Window FindWindowByTitle(const wchar_t *title) override;
  intptr_t SendMessageTo(platform::Window window, uint32_t message, uintptr_t wParam,
                         intptr_t lParam) override;
  bool SendMessageWithTimeout(platform::Window window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                              uint32_t timeoutMs, intptr_t *result) override;
  intptr_t ShellExecute(const char *verb, const char *file, const char *parameters, const char *directory,
                        int show) override;
  bool CreateGuid(platform::Guid *guid) override;
  int64_t Time64() override;
  uint32_t ProcessId() override;
  int64_t TimeMs() override;
  bool ProcessAlive(uint32_t id) override;
  uint32_t LastError() override;
  // The real backend's conversion: text is not what the fake stands in for.
  int Utf8ToUtf16(const char *text, char16_t *out, int capacity) override;

  // ---- file information: paths the test sets, the rest missing; or the real files ----
  std::map<std::wstring, platform::FileInfo> files;
  // Files that are there but cannot be opened (a writer holds them, or no permission).
  std::set<std::wstring> unopenable;
  bool nativeFiles = false;  // both calls go to the real backend, still counted
  int fileInfoCalls = 0, openChecks = 0;
  bool GetFileInfo(const wchar_t *path, platform::FileInfo *info) override;
  bool CanOpenForReading(const wchar_t *path) override;

private:
  void RecordMessage(uint32_t message, uintptr_t wParam, intptr_t lParam, int64_t timeoutMs);

  struct HandleRecord {
    std::shared_ptr<Block> block;
  };
  static bool IsStatusBlock(const std::wstring &name);
  platform::Handle CreateStatusBlock(const wchar_t *name, uint32_t size);
  std::vector<std::unique_ptr<HandleRecord>> handles_;
  std::map<void *, std::shared_ptr<Block>> views_;
  uint32_t lastError_ = 0;
  platform::Platform *previous_ = nullptr;
};
