// Scene data as a JSON file. The root object is the scene-level element; a member whose
// value is an object is a child element of that name, any other member is a value
// (string: text, integer: int, other number: float). Refused: other kinds of value, integers
// beyond 32 bits, numbers a 32-bit float cannot hold (beyond its range, or non-zero ones it
// keeps as zero), a name given twice in one object, NUL characters in names or text, and
// objects nested deeper than 64 levels, the top level counting as the first.
#pragma once

#include <memory>
#include <string>

class XElement;

namespace hostapp {

// Name of the scene-level element.
extern const wchar_t kSceneElementName[];

// A scene-level element built from JSON text; nullptr with a one-line reason in error.
std::unique_ptr<XElement> SceneFromJson(const std::string &text, std::string &error);
// The element tree as pretty-printed JSON in text, values first, then child elements, each
// in order. False, with the member named in error, for a tree that the loader would refuse
// to read back: a float that is infinite or not a number, a name given twice among the
// values and child elements of one element, or objects nested too deep.
bool SceneToJson(const XElement &scene, std::string &text, std::string &error);

// Reads and parses path; nullptr with a one-line reason in error.
std::unique_ptr<XElement> ReadSceneFile(const std::string &path, std::string &error);
// Writes the scene to a temporary file of this save's own beside the file path names (its
// links followed), then renames it over that file, so that it holds either the old or the
// new scene, never a part of one, and keeps its permissions. Neither a scene SceneToJson
// refuses nor a read-only file (see IsReadOnly) is written at all.
bool WriteSceneFile(const std::string &path, const XElement &scene, std::string &error);

}  // namespace hostapp
