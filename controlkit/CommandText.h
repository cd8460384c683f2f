// The command block's text as the plugin reads it: how a command is formed, checked and
// stored so that a poller never reads half of one, and the ids that never repeat.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "controller/Protocol.h"

namespace controlkit {

// Size of each block, the command block and the notification block.
constexpr uint32_t kBlockBytes = protocol::kBlockSize;
constexpr size_t kBlockUnits = kBlockBytes / 2;
// Longest text, in UTF-16 units, that fits a block with its terminator.
constexpr size_t kLongestText = kBlockUnits - 1;
// Longest command the plugin reads whole.
constexpr size_t kPluginReadLimit = protocol::kLongestCommand;

// The text at the start of view up to the first zero unit, at most units long.
std::u16string ReadText(const volatile char16_t *view, size_t units);

// One store of a UTF-16 unit into a block.
struct UnitStore {
  size_t index;
  char16_t unit;
};
// The stores that put text and its terminator into a block, in order. The first unit is
// cleared first and written last: a poller that reads between two stores finds either no
// text or the whole new command, never the new id over the tail of the old command.
std::vector<UnitStore> CommandStores(const std::u16string &text);
// Writes text into view (at least text.size() + 1 units) in the order of CommandStores.
void StoreCommand(volatile char16_t *view, const std::u16string &text);

// Checks text for the block: false with a message when it is empty, not UTF-8, holds a zero
// character or does not fit with its terminator; else its UTF-16 form in *units.
bool CheckText(const std::string &text, std::u16string *units, std::string *error);
// Checks a picture's path for a command: false with a message when the plugin would read
// the command otherwise than meant (empty, holding the separator), or it is not UTF-8.
bool CheckPath(const std::string &path, std::u16string *units, std::string *error);

// The id a poller reads from text: its first field (runs of "|" count as one, those at the
// start are skipped) as a signed 32-bit number, as the Windows runtime's _wtol reads it:
// white space, a sign, digits; no digits read as 0, values beyond 32 bits saturate.
int32_t CommandId(const std::u16string &text);

// "ID|PATH|RESIZE_A|RESIZE_B".
std::u16string PictureCommand(int32_t id, const std::u16string &path, int resizeA, int resizeB);
// A command with a negative id: the sources show no picture.
std::u16string ClearCommand(int32_t id);

// Ids for new commands: each beyond the last one given and beyond the one the block holds,
// so that no poller takes a new command for one it applied. A clear's id is the negative of
// the next number, never -1, which a source that has seen no command takes as seen; after
// 2147483647 the numbers start again at 1.
class IdSequence {
public:
  // The id for a new command, given the id the block holds now.
  int32_t Next(int32_t held, bool clear);
  // Notes an id written by other means, so that later ones go beyond it.
  void Note(int32_t written);

private:
  int64_t next_ = 1;  // the smallest magnitude not yet used
};

}  // namespace controlkit
