#include "controller/CommandBlock.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include "controller/Protocol.h"
#include "numbers/Decimal.h"
#include "platform/Platform.h"

namespace controller {

namespace {

using protocol::kCommandBlockName;
const uint32_t kCommandBlockSize = protocol::kBlockSize;
// The local copy holds at most this many characters plus its terminator.
const int kTextCapacity = protocol::kLongestCommand + 1;
const int kMaxTextUnits = kTextCapacity - 1;
const int kMaxFields = 16;
const wchar_t kSeparator = L'|';

// The block's view for the length of one poll; unmapped when it goes out of scope.
class MappedView {
public:
  explicit MappedView(void *view) : view_(view) {}
  ~MappedView() {
    if (view_)
      platform::Current().UnmapView(view_);
  }
  MappedView(const MappedView &) = delete;
  MappedView &operator=(const MappedView &) = delete;

  const unsigned char *Bytes() const { return static_cast<const unsigned char *>(view_); }
  bool IsMapped() const { return view_ != nullptr; }

private:
  void *view_;
};

// The command text and its fields; the fields point into text, each ended by a zero.
// A field is part of text, so it never holds more than kMaxTextUnits characters.
struct CommandText {
  wchar_t text[kTextCapacity];
  const wchar_t *fields[kMaxFields];
  int fieldCount;
};

// Copies the UTF-16 text at the start of the view, up to its first zero and at most
// kMaxTextUnits units, reading every unit once; returns the number of units copied.
int CopyBlockText(const unsigned char *bytes, char16_t *out) {
  const int unitsInBlock = static_cast<int>(kCommandBlockSize / 2);
  int count = 0;
  for (int i = 0; i < unitsInBlock && count < kMaxTextUnits; ++i) {
    char16_t unit = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    if (unit == 0)
      break;
    out[count++] = unit;
  }
  out[count] = 0;
  return count;
}

bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Converts count UTF-16 units into the host's wide text (zero-terminated): unchanged where
// wchar_t is 16 bits, else with surrogate pairs decoded and lone surrogates as U+FFFD.
void Utf16ToWide(const char16_t *units, int count, wchar_t *out) {
  int written = 0;
  for (int i = 0; i < count; ++i) {
    char16_t unit = units[i];
    if constexpr (sizeof(wchar_t) == 2) {
      out[written++] = static_cast<wchar_t>(unit);
      continue;
    }
    if (IsHighSurrogate(unit) && i + 1 < count && IsLowSurrogate(units[i + 1])) {
      uint32_t code = 0x10000u + ((static_cast<uint32_t>(unit) - 0xD800u) << 10) + (units[i + 1] - 0xDC00u);
      out[written++] = static_cast<wchar_t>(code);
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      out[written++] = static_cast<wchar_t>(0xFFFD);
    } else {
      out[written++] = static_cast<wchar_t>(unit);
    }
  }
  out[written] = 0;
}

// Splits command.text in place at the separator: runs of separators count as one, those at
// either end are ignored, and fields after kMaxFields are dropped.
void SplitFields(CommandText &command) {
  command.fieldCount = 0;
  wchar_t *cursor = command.text;
  while (*cursor && command.fieldCount < kMaxFields) {
    while (*cursor == kSeparator)
      ++cursor;
    if (!*cursor)
      break;
    command.fields[command.fieldCount++] = cursor;
    while (*cursor && *cursor != kSeparator)
      ++cursor;
    if (*cursor)
      *cursor++ = 0;
  }
}

// Reads a field as the Windows runtime's _wtol/_wtoi do.
int ParseInt(const wchar_t *text) {
  return numbers::Saturated32(numbers::ReadDecimal(text));
}

// Reads the block into command; false when it cannot be mapped, which is warned about
// once per streak of failures.
bool ReadCommandText(platform::Handle mapping, FailureStreak &mapFailures, CommandText &command) {
  MappedView view(platform::Current().MapView(mapping, kCommandBlockSize));
  if (!view.IsMapped()) {
    if (mapFailures.IsNew(platform::Current().LastError()))
      AppWarning(L"SharedTexCapture::Init: Could not map view of file");
    return false;
  }
  mapFailures.Succeeded();
  char16_t units[kTextCapacity];
  int count = CopyBlockText(view.Bytes(), units);
  Utf16ToWide(units, count, command.text);
  SplitFields(command);
  return true;
}

// The ratio of shown to natural size on one axis; 1 when the natural size is not positive
// or the ratio is not a number, so that the item takes the picture's natural size.
float AxisScale(float shown, float natural) {
  if (!(natural > 0.0f))
    return 1.0f;
  float scale = shown / natural;
  return std::isnan(scale) ? 1.0f : scale;
}

// Truncates toward zero, clamped to the int range; not-a-number gives 0.
int TruncateToInt(float value) {
  if (std::isnan(value))
    return 0;
  if (value >= 2147483648.0f)
    return INT_MAX;
  if (value <= -2147483648.0f)
    return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

bool ReadNewCommand(XElement *sceneElement, CommandLink &link, String *path) {
  if (!sceneElement || sceneElement->GetString(L"sceneGuid").IsEmpty())
    return false;
  if (!link.commandMapping)
    link.commandMapping = platform::Current().CreateSharedBlock(kCommandBlockName, kCommandBlockSize);
  if (!link.commandMapping)
    return false;

  CommandText command;
  if (!ReadCommandText(link.commandMapping, link.mapFailures, command))
    return false;
  if (command.fieldCount < 4)
    return false;
  int id = ParseInt(command.fields[0]);
  if (id == link.lastCommandId)
    return false;
  link.lastCommandId = id;

  if (id < 0) {
    *path = L"";
    return true;
  }
  link.resizeHintA = ParseInt(command.fields[2]);
  link.resizeHintB = ParseInt(command.fields[3]);
  *path = command.fields[1];
  return true;
}

void WriteCommandPath(XElement *data, const CommandLink &link, const String &path) {
  data->SetString(L"path", path);
  if (link.lastCommandId >= 0)
    Log(L"%s", path.Array());
}

void CloseCommandLink(CommandLink &link) {
  if (!link.commandMapping)
    return;
  platform::Current().CloseHandle(link.commandMapping);
  link.commandMapping = nullptr;
}

void RescaleSceneItem(XElement *element, int width, int height) {
  if (!element || width <= 0 || height <= 0)
    return;
  float cx = element->GetFloat(L"cx", 32.0f);
  float cy = element->GetFloat(L"cy", 32.0f);
  float orix = element->GetFloat(L"orix", cx);
  float oriy = element->GetFloat(L"oriy", cy);

  Vect2 scale(AxisScale(cx, orix), AxisScale(cy, oriy));
  Vect2 size(static_cast<float>(width), static_cast<float>(height));
  size *= scale;

  element->SetInt(L"cx", TruncateToInt(size.x));
  element->SetInt(L"cy", TruncateToInt(size.y));
  element->SetInt(L"orix", width);
  element->SetInt(L"oriy", height);
}

void ApplySceneItemSize(XElement *element) {
  Scene *scene = API ? API->GetScene() : nullptr;
  if (!scene)
    return;
  scene->RefreshItems();
  if (!element)
    return;
  if (SceneItem *item = scene->GetSceneItem(element->GetName()))
    item->Update();
}

}  // namespace controller
