// The status block: what each source of a running host last did with the controller's
// commands, for controllers to read. The plugin writes it and the controller library reads
// it; both take its layout from here. docs/controller-protocol.md gives it byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace status {

// Beside the command block, with the same lifetime rules: it lasts while a handle holds it.
inline constexpr wchar_t kBlockName[] = L"JXKudovaneStatus";

// "KVST" read as a little-endian 32-bit number; written last, once the header is complete.
inline constexpr uint32_t kMagic = 0x5453564Bu;
inline constexpr uint32_t kVersion = 1;
inline constexpr uint32_t kHeaderBytes = 64;
inline constexpr uint32_t kEntryCount = 64;
inline constexpr uint32_t kEntryBytes = 1024;
inline constexpr uint32_t kBlockBytes = kHeaderBytes + kEntryCount * kEntryBytes;
// UTF-16 units held of each identifier and of the path; longer text is cut and flagged.
inline constexpr uint32_t kIdUnits = 64;
inline constexpr uint32_t kPathUnits = 352;

struct Header {
  uint32_t magic;
  uint32_t version;
  uint32_t headerBytes;
  uint32_t entryCount;
  uint32_t entryBytes;
  uint32_t idUnits;
  uint32_t pathUnits;
  uint32_t reserved[9];
};
static_assert(sizeof(Header) == kHeaderBytes, "the header's size is part of the layout");

// What became of the source's last command.
enum State : uint32_t {
  kFree = 0,     // no source holds the entry (or its holder has not written it yet)
  kLoading = 1,  // the picture is being loaded; the previous one still shows
  kShown = 2,    // the picture at path shows, width by height pixels
  kFailed = 3,   // the picture at path could not be loaded: the error texture shows
  kEmpty = 4,    // no picture asked for (an empty path, a clear): the error texture shows
};

enum Flags : uint32_t {
  kHasCommand = 1,  // commandId is a command the source applied; else none yet
  kSceneCut = 2,
  kSourceCut = 4,
  kPathCut = 8,
};

// One source's entry, kEntryBytes long. sequence is odd while the entry is being written;
// owner is the claim of the host process (top 32 bits, its id) and source (low 32 bits) that
// writes it, 0 when free. Everything from processId on is copied as 32-bit words inside
// the sequence's protection.
struct Entry {
  uint32_t sequence;
  uint32_t reserved0;
  uint64_t owner;
  uint32_t processId;
  int32_t commandId;
  uint32_t state;
  uint32_t flags;
  uint32_t width;
  uint32_t height;
  int64_t writtenMs;  // milliseconds since 1970, UTC, of this write
  uint16_t sceneUnits;
  uint16_t sourceUnits;
  uint16_t pathUnits;
  uint16_t reserved1;
  uint32_t reserved2[2];
  char16_t scene[kIdUnits];
  char16_t source[kIdUnits];
  char16_t path[kPathUnits];
};
static_assert(sizeof(Entry) == kEntryBytes, "the entry's size is part of the layout");
static_assert(offsetof(Entry, processId) == 16 && offsetof(Entry, scene) == 64 &&
                  offsetof(Entry, path) == 320,
              "the documented offsets");

// Where the words copied under the sequence start, and how many there are.
inline constexpr size_t kBodyOffset = offsetof(Entry, processId);
inline constexpr size_t kBodyWords = (kEntryBytes - kBodyOffset) / 4;

inline Header *HeaderOf(void *view) {
  return static_cast<Header *>(view);
}
inline Entry *EntryOf(void *view, uint32_t index) {
  return reinterpret_cast<Entry *>(static_cast<unsigned char *>(view) + kHeaderBytes + index * kEntryBytes);
}

// The entry's body as words, for copies that race with no writer's half-done store.
inline uint32_t *BodyWords(Entry *entry) {
  return reinterpret_cast<uint32_t *>(reinterpret_cast<unsigned char *>(entry) + kBodyOffset);
}

// Process id of an owner claim.
inline uint32_t OwnerProcess(uint64_t owner) {
  return static_cast<uint32_t>(owner >> 32);
}

}  // namespace status
