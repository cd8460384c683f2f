#include "controlkit/CommandText.h"

#include <atomic>
#include <climits>

#include "controlkit/Text.h"
#include "numbers/Decimal.h"

namespace controlkit {

namespace {

const char16_t kSeparator = u'|';

// The magnitude of an id, as 64 bits: INT32_MIN has none in 32.
int64_t Magnitude(int32_t id) {
  return id < 0 ? -static_cast<int64_t>(id) : id;
}

std::u16string Ascii(const std::string &text) {
  return std::u16string(text.begin(), text.end());
}

}  // namespace

std::u16string ReadText(const volatile char16_t *view, size_t units) {
  std::u16string text;
  for (size_t i = 0; i < units; ++i) {
    // Copied once, since another process may change the unit between the test and the append.
    const char16_t unit = view[i];
    if (unit == u'\0')
      break;
    text.push_back(unit);
  }
  return text;
}

std::vector<UnitStore> CommandStores(const std::u16string &text) {
  std::vector<UnitStore> stores;
  stores.push_back({0, u'\0'});
  // For "7|a" the stores are zero at 0, "|" at 1, "a" at 2, zero at 3 and last "7" at 0.
  for (size_t i = 1; i < text.size(); ++i)
    stores.push_back({i, text[i]});
  stores.push_back({text.size(), u'\0'});
  stores.push_back({0, text[0]});
  return stores;
}

void StoreCommand(volatile char16_t *view, const std::u16string &text) {
  // Another process reads the block at any moment: every store happens, in this order.
  for (const UnitStore &store : CommandStores(text)) {
    view[store.index] = store.unit;
    // Keeps this store ahead of the next one, so the first unit cannot appear before the rest.
    std::atomic_thread_fence(std::memory_order_release);
  }
}

bool CheckText(const std::string &text, std::u16string *units, std::string *error) {
  if (text.empty()) {
    *error = "the command is empty";
    return false;
  }
  if (!Utf8ToUtf16(text, units)) {
    *error = "the command is not valid UTF-8";
    return false;
  }
  if (units->find(u'\0') != std::u16string::npos) {
    *error = "the command holds a zero character";
    return false;
  }
  if (units->size() > kLongestText) {
    *error = "the command has " + std::to_string(units->size()) + " UTF-16 characters; the block holds " +
             std::to_string(kLongestText);
    return false;
  }
  return true;
}

bool CheckPath(const std::string &path, std::u16string *units, std::string *error) {
  if (path.empty()) {
    *error = "the path is empty: the plugin would read three fields and ignore the command (clear instead)";
    return false;
  }
  if (!Utf8ToUtf16(path, units)) {
    *error = "the path is not valid UTF-8";
    return false;
  }
  if (units->find(u'\0') != std::u16string::npos) {
    *error = "the path holds a zero character";
    return false;
  }
  if (units->find(kSeparator) != std::u16string::npos) {
    *error = "the path holds \"|\", which separates the command's fields";
    return false;
  }
  return true;
}

int32_t CommandId(const std::u16string &text) {
  size_t at = 0;
  while (at < text.size() && text[at] == kSeparator)
    ++at;
  const char16_t *begin = text.data();
  return numbers::Saturated32(numbers::ReadDecimal(begin + at, begin + text.size()));
}

std::u16string PictureCommand(int32_t id, const std::u16string &path, int resizeA, int resizeB) {
  return Ascii(std::to_string(id)) + u"|" + path + u"|" + Ascii(std::to_string(resizeA)) + u"|" +
         Ascii(std::to_string(resizeB));
}

std::u16string ClearCommand(int32_t id) {
  // The path field must be there for the command to count; the plugin does not read it.
  return Ascii(std::to_string(id)) + u"|-|0|0";
}

int32_t IdSequence::Next(int32_t held, bool clear) {
  // With 5 in the block and nothing higher given, a clear gets -6 and the next picture 7.
  Note(held);
  // Tested after Note, which can itself move next_ past the range when the block holds INT32_MAX.
  if (next_ > INT32_MAX)
    next_ = 1;
  if (clear && next_ == 1)
    next_ = 2;
  const int64_t number = next_++;
  return static_cast<int32_t>(clear ? -number : number);
}

void IdSequence::Note(int32_t written) {
  // A clear's -6 counts as 6, so next_ becomes at least 7; a smaller id changes nothing.
  const int64_t after = Magnitude(written) + 1;
  if (after > next_)
    next_ = after;
}

}  // namespace controlkit
