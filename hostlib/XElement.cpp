// The settings tree. Values are kept as text with their kind; numbers are converted when
// read as another kind. Names match exactly (case-sensitive). When memory runs out a call
// gives its failure value (a getter its default, CreateElement nullptr) and a setter leaves
// the tree as it was: no call throws.
#include "host/XElement.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

enum ItemKind : int { kText = 0, kInteger = 1, kFloat = 2 };

struct Item {
  std::wstring name;
  std::wstring text;
  int kind;
};

std::wstring TextOf(const wchar_t *text) {
  return text ? std::wstring(text) : std::wstring();
}

// The shortest decimal text that reads back as the same float.
std::wstring FloatText(float value) {
  wchar_t buffer[64];
  for (int precision = 6; precision <= 9; ++precision) {
    std::swprintf(buffer, 64, L"%.*g", precision, static_cast<double>(value));
    if (std::wcstof(buffer, nullptr) == value)
      break;
  }
  return buffer;
}

// Reads a decimal integer prefix as _wtoi does. Values from INT_MIN to UINT_MAX keep their
// low 32 bits (so a colour stored as 4294967295 reads as -1); larger ones are clamped.
bool ParseInt(const std::wstring &text, int &value) {
  const wchar_t *start = text.c_str();
  wchar_t *end = nullptr;
  errno = 0;
  const long long parsed = std::wcstoll(start, &end, 10);
  if (end == start)
    return false;
  if (errno == ERANGE || parsed > static_cast<long long>(UINT_MAX)) {
    value = parsed < 0 ? INT_MIN : INT_MAX;
    return true;
  }
  if (parsed < INT_MIN) {
    value = INT_MIN;
    return true;
  }
  value = static_cast<int>(static_cast<unsigned>(parsed));
  return true;
}

bool ParseFloat(const std::wstring &text, float &value) {
  const wchar_t *start = text.c_str();
  wchar_t *end = nullptr;
  const float parsed = std::wcstof(start, &end);
  if (end == start)
    return false;
  value = parsed;
  return true;
}

// A float read as an integer: truncated toward zero, clamped to the int range.
int IntFromFloat(float value) {
  if (std::isnan(value))
    return 0;
  if (value >= 2147483648.0f)
    return INT_MAX;
  if (value <= -2147483648.0f)
    return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

// Values and children keep their order in vectors; names are found through hash indexes, so
// that an element with many members is filled and read in linear time.
class XElementData {
public:
  std::wstring name;
  XElement *parent = nullptr;
  std::vector<Item> items;
  std::unordered_map<std::wstring, size_t> itemIndex;       // position of each value in items
  std::vector<XElement *> children;                         // owned
  std::unordered_map<std::wstring, XElement *> firstChild;  // the first child of each name

  // The lookup makes a key of the name, which may run out of memory: then nullptr.
  Item *Find(const wchar_t *key) {
    if (!key)
      return nullptr;
    try {
      auto found = itemIndex.find(key);
      return found == itemIndex.end() ? nullptr : &items[found->second];
    } catch (const std::bad_alloc &) {
      return nullptr;
    }
  }

  // Creates the value or replaces its text and kind; text is made by the caller, and a value
  // that cannot be added leaves the element as it was.
  template <class MakeText>
  void Store(const wchar_t *key, MakeText makeText, int kind) {
    if (!key)
      return;
    try {
      std::wstring text = makeText();
      Item *item = Find(key);
      if (item) {
        item->text = std::move(text);
        item->kind = kind;
        return;
      }
      items.push_back({key, std::move(text), kind});
      Index(items.size() - 1);
    } catch (const std::bad_alloc &) {
    }
  }

  // Indexes the value just added; without memory for the index it goes again.
  void Index(size_t position) {
    try {
      itemIndex.emplace(items[position].name, position);
    } catch (const std::bad_alloc &) {
      items.pop_back();
      throw;
    }
  }

  void Remove(const wchar_t *key) {
    const Item *item = Find(key);
    if (!item)
      return;
    const size_t position = static_cast<size_t>(item - items.data());
    itemIndex.erase(item->name);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(position));
    for (size_t i = position; i < items.size(); ++i)
      itemIndex.find(items[i].name)->second = i;
  }
};

XElement::XElement(const wchar_t *name) : XElement(name, nullptr) {}

XElement::XElement(const wchar_t *name, XElement *parent) : data_(new XElementData) {
  try {
    data_->name = TextOf(name);
  } catch (...) {
    delete data_;
    throw;
  }
  data_->parent = parent;
}

XElement::~XElement() {
  for (XElement *child : data_->children)
    delete child;
  delete data_;
}

const wchar_t *XElement::GetName() const {
  return data_->name.c_str();
}

XElement *XElement::GetParent() const {
  return data_->parent;
}

// String gives empty text when memory runs out.
String XElement::GetString(const wchar_t *name, const wchar_t *def) const {
  const Item *item = data_->Find(name);
  return String(item ? item->text.c_str() : def);
}

int XElement::GetInt(const wchar_t *name, int def) const {
  const Item *item = data_->Find(name);
  if (!item)
    return def;
  if (item->kind == kFloat) {
    float value = 0.0f;
    return ParseFloat(item->text, value) ? IntFromFloat(value) : def;
  }
  int value = 0;
  return ParseInt(item->text, value) ? value : def;
}

float XElement::GetFloat(const wchar_t *name, float def) const {
  const Item *item = data_->Find(name);
  if (!item)
    return def;
  float value = 0.0f;
  return ParseFloat(item->text, value) ? value : def;
}

void XElement::SetString(const wchar_t *name, const wchar_t *text) {
  data_->Store(
      name, [text] { return TextOf(text); }, kText);
}

void XElement::SetInt(const wchar_t *name, int value) {
  data_->Store(
      name, [value] { return std::to_wstring(value); }, kInteger);
}

void XElement::SetFloat(const wchar_t *name, float value) {
  data_->Store(
      name, [value] { return FloatText(value); }, kFloat);
}

bool XElement::HasItem(const wchar_t *name) const {
  return data_->Find(name) != nullptr;
}

void XElement::RemoveItem(const wchar_t *name) {
  data_->Remove(name);
}

XElement *XElement::GetElement(const wchar_t *name) const {
  if (!name)
    return nullptr;
  try {
    auto found = data_->firstChild.find(name);
    return found == data_->firstChild.end() ? nullptr : found->second;
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

XElement *XElement::CreateElement(const wchar_t *name) {
  std::unique_ptr<XElement> child;
  try {
    child.reset(new XElement(name, this));
    data_->children.push_back(child.get());
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  try {
    data_->firstChild.emplace(child->data_->name, child.get());  // an earlier child of this name stays first
  } catch (const std::bad_alloc &) {
    data_->children.pop_back();
    return nullptr;
  }
  return child.release();
}

unsigned XElement::NumElements() const {
  return static_cast<unsigned>(data_->children.size());
}

XElement *XElement::GetElementByID(unsigned index) const {
  return index < data_->children.size() ? data_->children[index] : nullptr;
}

unsigned XElement::NumItems() const {
  return static_cast<unsigned>(data_->items.size());
}

const wchar_t *XElement::GetItemName(unsigned index) const {
  return index < data_->items.size() ? data_->items[index].name.c_str() : nullptr;
}

int XElement::GetItemKind(unsigned index) const {
  return index < data_->items.size() ? data_->items[index].kind : -1;
}
