// The settings tree. Values are kept as text with their kind; numbers are converted when
// read as another kind. Names match exactly (case-sensitive). When memory runs out a call
// gives its failure value (a getter its default, CreateElement nullptr) and a setter leaves
// the tree as it was: no call throws.
#include "host/XElement.h"

#include "numbers/Decimal.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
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
  // White space as the C runtime's wcstoll takes it: on Windows the Unicode spaces too.
  const numbers::Decimal number = numbers::ReadDecimal(
      text.c_str(), nullptr, [](wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; });
  if (!number.hasDigits)
    return false;
  if (number.negative || number.magnitude > UINT_MAX)
    value = numbers::Saturated32(number);
  else
    value = static_cast<int>(static_cast<unsigned>(number.magnitude));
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

// Where names stand in a list, found by their hash: an open-addressing table of (hash,
// position) slots with linear probing, kept at most half full, so that a lookup mostly
// reads one slot and compares a name only when its hash matches.
class NameIndex {
public:
  static size_t Hash(const wchar_t *name) { return std::hash<std::wstring_view>()(std::wstring_view(name)); }

  // The position of name, or kNone; nameAt(position) is the name at a position of the list.
  template <class NameAt>
  size_t Find(const wchar_t *name, size_t hash, NameAt nameAt) const {
    if (slots_.empty())
      return kNone;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot &slot = slots_[i];
      if (slot.position == kNone)
        return kNone;
      if (slot.hash == hash && std::wcscmp(nameAt(slot.position), name) == 0)
        return slot.position;
    }
  }

  // Adds a name known to be absent.
  void Add(size_t hash, size_t position) {
    if (2 * (count_ + 1) > slots_.size())
      Grow();
    Place(hash, position);
    ++count_;
  }

  void Clear() {
    slots_.clear();
    count_ = 0;
  }

  static constexpr size_t kNone = static_cast<size_t>(-1);

private:
  struct Slot {
    size_t hash = 0;
    size_t position = kNone;
  };

  void Place(size_t hash, size_t position) {
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i].position != kNone)
      i = (i + 1) & mask;
    slots_[i] = {hash, position};
  }

  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.resize(old.empty() ? 32 : old.size() * 2);
    for (const Slot &slot : old)
      if (slot.position != NameIndex::kNone)
        Place(slot.hash, slot.position);
  }

  std::vector<Slot> slots_;  // a power of two in size
  size_t count_ = 0;
};

// Values and children keep their order in vectors. Names are looked up by a linear search
// while an element has few of them, and through name indexes, made when it grows to
// kIndexedFrom, once it has many; so that an element with many members is filled and read
// in linear time while the many small ones take little memory.
class XElementData {
public:
  static constexpr size_t kIndexedFrom = 8;

  std::wstring name;
  XElement *parent = nullptr;
  std::vector<Item> items;
  std::vector<XElement *> children;  // owned

  // The name at a position of items or children, for the indexes.
  auto ItemName() const {
    return [this](size_t position) { return items[position].name.c_str(); };
  }
  auto ChildName() const {
    return [this](size_t position) { return children[position]->GetName(); };
  }

  // The lookup makes a key of the name, which may run out of memory: then nullptr.
  Item *Find(const wchar_t *key) {
    if (!key)
      return nullptr;
    if (!itemIndex_) {
      for (Item &item : items)
        if (item.name == key)
          return &item;
      return nullptr;
    }
    const size_t position = itemIndex_->Find(key, NameIndex::Hash(key), ItemName());
    return position == NameIndex::kNone ? nullptr : &items[position];
  }

  // Creates the value or replaces its text and kind; text is made by the caller, and a value
  // that cannot be made leaves the element as it was.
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
    } catch (const std::bad_alloc &) {
      return;
    }
    Guarded(itemIndex_, [&] {
      if (itemIndex_)
        itemIndex_->Add(NameIndex::Hash(key), items.size() - 1);
      else if (items.size() >= kIndexedFrom)
        IndexItems();
    });
  }

  void Remove(const wchar_t *key) {
    const Item *item = Find(key);
    if (!item)
      return;
    const size_t position = static_cast<size_t>(item - items.data());
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(position));
    if (itemIndex_)
      Guarded(itemIndex_, [&] { IndexItems(); });  // the positions after it moved
  }

  XElement *FirstChild(const wchar_t *key) const {
    if (!childIndex_) {
      for (XElement *child : children)
        if (std::wcscmp(child->GetName(), key) == 0)
          return child;
      return nullptr;
    }
    const size_t position = childIndex_->Find(key, NameIndex::Hash(key), ChildName());
    return position == NameIndex::kNone ? nullptr : children[position];
  }

  // False when memory for the child's place runs out; the element is then as it was.
  bool AddChild(XElement *child) {
    try {
      children.push_back(child);
    } catch (const std::bad_alloc &) {
      return false;
    }
    Guarded(childIndex_, [&] {
      if (childIndex_)
        IndexChild(children.size() - 1);
      else if (children.size() >= kIndexedFrom)
        IndexChildren();
    });
    return true;
  }

private:
  // An index that memory runs out for is dropped: names are then found by the linear search.
  template <class Indexing>
  static void Guarded(std::unique_ptr<NameIndex> &index, Indexing indexing) {
    try {
      indexing();
    } catch (const std::bad_alloc &) {
      index.reset();
    }
  }

  void IndexItems() {
    itemIndex_ = std::make_unique<NameIndex>();
    for (size_t i = 0; i < items.size(); ++i)
      itemIndex_->Add(NameIndex::Hash(items[i].name.c_str()), i);
  }

  // Only the first child of each name is indexed: it is the one GetElement finds.
  void IndexChild(size_t position) {
    const wchar_t *childName = children[position]->GetName();
    const size_t hash = NameIndex::Hash(childName);
    if (childIndex_->Find(childName, hash, ChildName()) == NameIndex::kNone)
      childIndex_->Add(hash, position);
  }

  void IndexChildren() {
    childIndex_ = std::make_unique<NameIndex>();
    for (size_t i = 0; i < children.size(); ++i)
      IndexChild(i);
  }

  std::unique_ptr<NameIndex> itemIndex_;   // position of each value in items
  std::unique_ptr<NameIndex> childIndex_;  // position of the first child of each name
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
  return data_->FirstChild(name);
}

XElement *XElement::CreateElement(const wchar_t *name) {
  std::unique_ptr<XElement> child;
  try {
    child.reset(new XElement(name, this));
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  if (!data_->AddChild(child.get()))
    return nullptr;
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
