/*
 * Gives a settings element an identifier once and keeps it: stored text is returned as it is, and
 * only an empty key gets a new one from the platform. The parent lookups pass null on instead of
 * following it.
 */
#include "common/Guid.h"

#include <cstdio>

#include "platform/Platform.h"

String FormatGuid() {
  platform::Guid guid = {};
  if (!platform::Current().CreateGuid(&guid))
    return String();
  char text[64];
  std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.data1,
                guid.data2, guid.data3, guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3],
                guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
  return String(text);
}

String EnsureGuid(XElement *element, const wchar_t *key) {
  if (!element)
    return String();
  String value = element->GetString(key, L"");
  if (!value.IsEmpty())
    return value;
  value = FormatGuid();
  // A failed GUID is not stored, so a later call tries again.
  if (!value.IsEmpty())
    element->SetString(key, value);
  return value;
}

XElement *SourceElementOf(XElement *data) {
  return data ? data->GetParent() : nullptr;
}

XElement *SceneElementOf(XElement *data) {
  XElement *source = SourceElementOf(data);
  return source ? source->GetParent() : nullptr;
}
