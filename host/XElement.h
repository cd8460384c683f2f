// The host's settings tree. Each element has a name, a parent (none for the root),
// named values and child elements, all in the order they were added.
#pragma once

#include "HostExport.h"
#include "String.h"

class XElementData;

class HOST_EXPORT XElement {
public:
  // A root element; children are made with CreateElement and owned by their parent.
  explicit XElement(const wchar_t *name);
  ~XElement();
  XElement(const XElement &) = delete;
  XElement &operator=(const XElement &) = delete;

  const wchar_t *GetName() const;
  XElement *GetParent() const;

  // Getters return the stored value, else the default. Values are kept as text with
  // their kind, so an integer read as text gives its digits and the reverse.
  String GetString(const wchar_t *name, const wchar_t *def = nullptr) const;
  int GetInt(const wchar_t *name, int def = 0) const;
  float GetFloat(const wchar_t *name, float def = 0.0f) const;
  // Setters create the value or replace it.
  void SetString(const wchar_t *name, const wchar_t *text);
  void SetInt(const wchar_t *name, int value);
  void SetFloat(const wchar_t *name, float value);
  bool HasItem(const wchar_t *name) const;
  void RemoveItem(const wchar_t *name);

  // The first child element called name, or nullptr.
  XElement *GetElement(const wchar_t *name) const;
  // A new child element called name, added last.
  XElement *CreateElement(const wchar_t *name);
  unsigned NumElements() const;
  XElement *GetElementByID(unsigned index) const;

  // Values in order, for writing the tree out. kind: 0 text, 1 integer, 2 float.
  unsigned NumItems() const;
  const wchar_t *GetItemName(unsigned index) const;
  int GetItemKind(unsigned index) const;

private:
  XElement(const wchar_t *name, XElement *parent);
  XElementData *data_;
};
