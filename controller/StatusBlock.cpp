#include "controller/StatusBlock.h"

#include <atomic>
#include <cstring>

#include "platform/Platform.h"

namespace controller {

namespace {

using status::Entry;
using status::Header;

// Tells the sources of this module apart within the process; 0 is never given.
std::atomic<uint32_t> nextToken{1};

uint32_t NewToken() {
  uint32_t token = nextToken.fetch_add(1, std::memory_order_relaxed);
  return token ? token : nextToken.fetch_add(1, std::memory_order_relaxed);
}

void StoreWord(uint32_t *word, uint32_t value) {
  __atomic_store_n(word, value, __ATOMIC_RELAXED);
}

// Writes the header of a block this process may have created, the magic last; a block that
// another version laid out differently is not written to.
bool PrepareHeader(Header *header) {
  const uint32_t magic = __atomic_load_n(&header->magic, __ATOMIC_ACQUIRE);
  if (magic == status::kMagic) {
    return __atomic_load_n(&header->version, __ATOMIC_RELAXED) == status::kVersion &&
           __atomic_load_n(&header->entryCount, __ATOMIC_RELAXED) == status::kEntryCount &&
           __atomic_load_n(&header->entryBytes, __ATOMIC_RELAXED) == status::kEntryBytes;
  }
  if (magic != 0)
    return false;
  StoreWord(&header->version, status::kVersion);
  StoreWord(&header->headerBytes, status::kHeaderBytes);
  StoreWord(&header->entryCount, status::kEntryCount);
  StoreWord(&header->entryBytes, status::kEntryBytes);
  StoreWord(&header->idUnits, status::kIdUnits);
  StoreWord(&header->pathUnits, status::kPathUnits);
  __atomic_store_n(&header->magic, status::kMagic, __ATOMIC_RELEASE);
  return true;
}

// One wide character as UTF-16 in pair; the number of units. Where wchar_t is 16 bits each
// half of a surrogate pair comes on its own and stays as it is.
uint32_t EncodeUtf16(wchar_t c, char16_t pair[2]) {
  const uint32_t code = static_cast<uint32_t>(c);
  if (code <= 0xFFFF) {
    pair[0] = static_cast<char16_t>(code);
    return 1;
  }
  if (code > 0x10FFFF) {
    pair[0] = 0xFFFD;
    return 1;
  }
  pair[0] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
  pair[1] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
  return 2;
}

// Copies wide text as UTF-16 into out, at most capacity units and never ending inside a
// surrogate pair; *units is the number written. True when the text was cut.
bool CopyUtf16(const wchar_t *text, char16_t *out, uint32_t capacity, uint16_t *units) {
  uint32_t written = 0;
  bool cut = false;
  for (; text && *text; ++text) {
    char16_t pair[2];
    const uint32_t length = EncodeUtf16(*text, pair);
    if (written + length > capacity) {
      cut = true;
      break;
    }
    for (uint32_t i = 0; i < length; ++i)
      out[written++] = pair[i];
  }
  if (cut && written > 0 && out[written - 1] >= 0xD800 && out[written - 1] <= 0xDBFF)
    --written;
  *units = static_cast<uint16_t>(written);
  return cut;
}

// Writes the body words of an entry under its sequence count: odd while the words change.
// A holder that ended mid-write left the count odd; it stays odd until this write is done.
void WriteBody(Entry *slot, const uint32_t *from) {
  const uint32_t odd = __atomic_load_n(&slot->sequence, __ATOMIC_RELAXED) | 1u;
  __atomic_store_n(&slot->sequence, odd, __ATOMIC_RELAXED);
  __atomic_thread_fence(__ATOMIC_RELEASE);
  uint32_t *to = status::BodyWords(slot);
  for (size_t i = 0; i < status::kBodyWords; ++i)
    StoreWord(&to[i], from[i]);
  __atomic_store_n(&slot->sequence, odd + 1, __ATOMIC_RELEASE);
}

}  // namespace

SourceStatus::SourceStatus() {
  std::memset(&entry_, 0, sizeof entry_);
}

SourceStatus::~SourceStatus() {
  if (slot_)
    Free();
  platform::Platform &os = platform::Current();
  if (view_)
    os.UnmapView(view_);
  if (mapping_)
    os.CloseHandle(mapping_);
}

void SourceStatus::LoadStarted(XElement *sceneElement, XElement *data, int commandId, const String &path) {
  std::memset(&entry_, 0, sizeof entry_);
  entry_.commandId = commandId;
  entry_.state = status::kLoading;
  if (commandId != -1)
    entry_.flags |= status::kHasCommand;
  const String scene = sceneElement ? sceneElement->GetString(L"sceneGuid", L"") : String(L"");
  const String source = data ? data->GetString(L"guid", L"") : String(L"");
  if (CopyUtf16(scene.Array(), entry_.scene, status::kIdUnits, &entry_.sceneUnits))
    entry_.flags |= status::kSceneCut;
  if (CopyUtf16(source.Array(), entry_.source, status::kIdUnits, &entry_.sourceUnits))
    entry_.flags |= status::kSourceCut;
  if (CopyUtf16(path.Array(), entry_.path, status::kPathUnits, &entry_.pathUnits))
    entry_.flags |= status::kPathCut;
  Publish();
}

void SourceStatus::LoadEnded(bool failed, const Vect2 &size) {
  const bool noPicture = entry_.pathUnits == 0 && !(entry_.flags & status::kPathCut);
  entry_.state = noPicture ? status::kEmpty : failed ? status::kFailed : status::kShown;
  entry_.width = size.x > 0 ? static_cast<uint32_t>(size.x) : 0;
  entry_.height = size.y > 0 ? static_cast<uint32_t>(size.y) : 0;
  Publish();
}

bool SourceStatus::Ready() {
  if (!view_ && !OpenBlock())
    return false;
  return slot_ || Claim();
}

bool SourceStatus::OpenBlock() {
  platform::Platform &os = platform::Current();
  if (!mapping_)
    mapping_ = os.CreateSharedBlock(status::kBlockName, status::kBlockBytes);
  if (!mapping_)
    return false;
  void *view = os.MapView(mapping_, status::kBlockBytes);
  if (!view)
    return false;
  if (!PrepareHeader(status::HeaderOf(view))) {
    os.UnmapView(view);
    return false;
  }
  view_ = view;
  return true;
}

// First a free entry, then one whose holder's process has ended.
bool SourceStatus::Claim() {
  platform::Platform &os = platform::Current();
  const uint32_t self = os.ProcessId();
  const uint64_t mine = (static_cast<uint64_t>(self) << 32) | NewToken();
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t i = 0; i < status::kEntryCount; ++i) {
      Entry *slot = status::EntryOf(view_, i);
      uint64_t owner = __atomic_load_n(&slot->owner, __ATOMIC_ACQUIRE);
      if (pass == 0 && owner != 0)
        continue;
      if (pass == 1) {
        const uint32_t holder = status::OwnerProcess(owner);
        if (owner == 0 || holder == self || os.ProcessAlive(holder))
          continue;
      }
      if (__atomic_compare_exchange_n(&slot->owner, &owner, mine, false, __ATOMIC_ACQ_REL,
                                      __ATOMIC_RELAXED)) {
        slot_ = slot;
        owner_ = mine;
        return true;
      }
    }
  }
  if (!warnedFull_) {
    warnedFull_ = true;
    AppWarning(L"SourceStatus: Warning, all %d status entries are taken; this source is not listed",
               static_cast<int>(status::kEntryCount));
  }
  return false;
}

void SourceStatus::Publish() {
  if (!Ready())
    return;
  platform::Platform &os = platform::Current();
  entry_.processId = os.ProcessId();
  entry_.writtenMs = os.TimeMs();
  WriteBody(slot_, status::BodyWords(&entry_));
}

void SourceStatus::Free() {
  std::memset(&entry_, 0, sizeof entry_);
  WriteBody(slot_, status::BodyWords(&entry_));
  uint64_t expected = owner_;
  __atomic_compare_exchange_n(&slot_->owner, &expected, 0, false, __ATOMIC_RELEASE, __ATOMIC_RELAXED);
  slot_ = nullptr;
}

}  // namespace controller
