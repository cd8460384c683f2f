// Identifiers of sources and scenes, and the settings elements that hold them.
#pragma once

#include "host/OBSApi.h"

// A new identifier from the system, as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper-case
// hexadecimal; empty text when the system cannot make one.
String FormatGuid();

// The text under key on element; when it is empty a new identifier is written there first.
// An absent element gives empty text and writes nothing.
String EnsureGuid(XElement *element, const wchar_t *key);

// The source's element (parent of its "data" element), or nullptr.
XElement *SourceElementOf(XElement *data);
// The scene-level element (parent of the source's element), or nullptr.
XElement *SceneElementOf(XElement *data);
