#include "hostapp/SceneFile.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "host/OBSApi.h"
#include "hostapp/FileSystem.h"
#include "hostapp/WideText.h"

namespace hostapp {

const wchar_t kSceneElementName[] = L"scene";

namespace {

using Json = nlohmann::ordered_json;

// Objects nest at most this deep, the top level counting as the first.
const size_t kMaxDepth = 64;
// Numbers from here on round to infinity as a 32-bit float: halfway between the largest
// float and 2^128.
const double kFloatOverflow = 0x1.ffffffp127;

const char kNoKindReason[] = "is not text, a 32-bit integer, a number or an object";

const char kGivenTwiceReason[] = "is given twice in one object";

// Reads JSON text straight into the settings tree, keeping only what it can hold: objects,
// text without NUL characters, 32-bit integers and numbers a 32-bit float can hold, at
// most kMaxDepth objects deep, each name once in its object. The first value it refuses is
// named in error; it then reads on without keeping anything, so that text that is no JSON
// further on is told as the syntax error it is.
class SceneReader : public nlohmann::json_sax<Json> {
public:
  std::unique_ptr<XElement> root;
  std::string error;
  // Where the text stopped being JSON: the 1-based count of bytes read, the fault's last.
  bool syntaxFailed = false;
  std::size_t syntaxPosition = 0;

  bool null() override { return RefuseKind(); }
  bool boolean(bool) override { return RefuseKind(); }
  bool number_integer(number_integer_t value) override {
    if (Refused()) {
      return true;
    }
    if (value < INT_MIN || value > INT_MAX) {
      return RefuseKind();
    }
    return StoreInt(static_cast<int>(value));
  }
  bool number_unsigned(number_unsigned_t value) override {
    if (Refused()) {
      return true;
    }
    if (value > static_cast<number_unsigned_t>(INT_MAX)) {
      return RefuseKind();
    }
    return StoreInt(static_cast<int>(value));
  }
  bool number_float(number_float_t value, const string_t &) override {
    if (Refused()) {
      return true;
    }
    if (open_.empty()) {
      return RefuseTopLevel();
    }
    const bool lost = std::fabs(value) >= kFloatOverflow || (value != 0 && static_cast<float>(value) == 0);
    if (lost) {
      return Refuse("member '" + MemberPath() + "' is a number a 32-bit float cannot hold");
    }
    XElement *element = NewValue();
    if (element != nullptr) {
      element->SetFloat(wideKey_.c_str(), static_cast<float>(value));
    }
    return true;
  }
  bool string(string_t &text) override {
    if (Refused()) {
      return true;
    }
    if (open_.empty()) {
      return RefuseTopLevel();
    }
    if (text.find('\0') != std::string::npos) {
      return Refuse("member '" + MemberPath() + "' holds a NUL character");
    }
    XElement *element = NewValue();
    if (element != nullptr) {
      element->SetString(wideKey_.c_str(), WideFromUtf8(text).c_str());
    }
    return true;
  }
  bool binary(binary_t &) override { return RefuseKind(); }
  bool start_array(std::size_t) override { return RefuseKind(); }
  bool end_array() override { return true; }

  bool start_object(std::size_t) override {
    if (Refused()) {
      return true;
    }
    if (open_.empty()) {
      root = std::make_unique<XElement>(kSceneElementName);
      open_.push_back({root.get(), ""});
      return true;
    }
    if (open_.size() == kMaxDepth) {
      return Refuse("member '" + MemberPath() + "' nests objects deeper than " + std::to_string(kMaxDepth) +
                    " levels");
    }
    if (!IsNewName()) {
      return RefuseGivenTwice();
    }
    XElement *child = open_.back().element->CreateElement(wideKey_.c_str());
    open_.push_back({child, MemberPath()});
    return true;
  }
  bool key(string_t &name) override {
    if (Refused()) {
      return true;
    }
    if (name.find('\0') != std::string::npos) {
      return Refuse("a member name in '" + open_.back().path + "/' holds a NUL character");
    }
    key_ = std::move(name);
    wideKey_ = WideFromUtf8(key_);
    return true;
  }
  bool end_object() override {
    if (!Refused()) {
      open_.pop_back();
    }
    return true;
  }

  bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &) override {
    syntaxFailed = true;
    syntaxPosition = position;
    return false;
  }

private:
  struct OpenObject {
    XElement *element;
    std::string path;  // "/name/name" from the top level; "" for the top level itself
  };

  bool Refused() const { return !error.empty(); }

  std::string MemberPath() const { return open_.back().path + "/" + key_; }

  // Whether the open object has no value or child of the current name yet.
  bool IsNewName() const {
    const XElement *element = open_.back().element;
    return !element->HasItem(wideKey_.c_str()) && element->GetElement(wideKey_.c_str()) == nullptr;
  }

  // The element that takes a value of the current name; nullptr when it was refused.
  XElement *NewValue() {
    if (!IsNewName()) {
      RefuseGivenTwice();
      return nullptr;
    }
    return open_.back().element;
  }

  bool StoreInt(int value) {
    if (open_.empty()) {
      return RefuseTopLevel();
    }
    XElement *element = NewValue();
    if (element != nullptr) {
      element->SetInt(wideKey_.c_str(), value);
    }
    return true;
  }

  bool RefuseGivenTwice() { return Refuse("member '" + MemberPath() + "' " + kGivenTwiceReason); }

  bool RefuseTopLevel() { return Refuse("the top level is not a JSON object"); }

  bool RefuseKind() {
    if (Refused()) {
      return true;
    }
    if (open_.empty()) {
      return RefuseTopLevel();
    }
    return Refuse("member '" + MemberPath() + "' " + kNoKindReason);
  }

  // Keeps the first refusal and reads on; what was kept so far goes.
  bool Refuse(std::string reason) {
    error = std::move(reason);
    root.reset();
    open_.clear();
    return true;
  }

  std::vector<OpenObject> open_;
  std::string key_;
  std::wstring wideKey_;
};

// The shortest decimal text that reads back as exactly value, as a double for JSON.
double ShortestDouble(float value) {
  char text[32];
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    if (std::strtof(text, nullptr) == value) {
      break;
    }
  }
  return std::strtod(text, nullptr);
}

// A float JSON text cannot hold (infinite or not a number) as the refusal shows it; empty
// for any other.
std::string UnsavableFloat(float value) {
  if (std::isnan(value)) {
    return "nan";
  }
  if (std::isinf(value)) {
    return value > 0 ? "inf" : "-inf";
  }
  return std::string();
}

// One value or name as JSON text, written as the JSON library writes it in a whole tree.
std::string JsonText(const Json &value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Whether a wide name comes back from UTF-8 as itself: it holds no lone surrogate and no
// value beyond U+10FFFF.
bool SurvivesUtf8(const wchar_t *name) {
  for (const wchar_t *c = name; *c; ++c) {
    const uint32_t unit = static_cast<uint32_t>(*c);
    if constexpr (sizeof(wchar_t) == 2) {
      const bool high = unit >= 0xD800 && unit <= 0xDBFF;
      const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
      if (high && c[1] >= 0xDC00 && c[1] <= 0xDFFF) {
        ++c;
        continue;
      }
      if (high || low) {
        return false;
      }
    } else if ((unit >= 0xD800 && unit <= 0xDFFF) || unit > 0x10FFFF) {
      return false;
    }
  }
  return true;
}

// Finds a member name of one element written twice. The element's own names are distinct
// among its values, and its first child of each name is known, so while every name comes
// back from UTF-8 as itself the element answers; otherwise two of its names may be one in
// UTF-8, and the names written are kept to compare.
class MemberNames {
public:
  explicit MemberNames(const XElement &element) : element_(element), exact_(AllSurvive(element)) {}

  // Whether the member (child, or nullptr for a value) is the first of its name in UTF-8.
  bool IsFirst(const std::string &utf8Name, const wchar_t *name, const XElement *child) {
    if (!exact_) {
      return written_.insert(utf8Name).second;
    }
    return child == nullptr || (!element_.HasItem(name) && element_.GetElement(name) == child);
  }

private:
  static bool AllSurvive(const XElement &element) {
    for (unsigned i = 0; i < element.NumItems(); ++i) {
      if (!SurvivesUtf8(element.GetItemName(i))) {
        return false;
      }
    }
    for (unsigned i = 0; i < element.NumElements(); ++i) {
      if (!SurvivesUtf8(element.GetElementByID(i)->GetName())) {
        return false;
      }
    }
    return true;
  }

  const XElement &element_;
  const bool exact_;
  std::unordered_set<std::string> written_;
};

// Writes element to text as the JSON library pretty-prints an object with two spaces a
// level (values first, then child elements, each in order), at depth (the top level being
// 1) and path ("" for the top level), without building a JSON tree of it. Stops at the
// first member the loader would refuse to read back, naming it.
class SceneWriter {
public:
  explicit SceneWriter(std::string &text) : text_(text) {}

  bool Write(const XElement &element, size_t depth, const std::string &path, std::string &error) {
    const unsigned items = element.NumItems();
    const unsigned children = element.NumElements();
    if (items + children == 0) {
      text_ += "{}";
      return true;
    }
    text_ += "{";
    MemberNames written(element);
    bool first = true;
    for (unsigned i = 0; i < items; ++i) {
      const wchar_t *name = element.GetItemName(i);
      const std::string utf8Name = Utf8FromWide(name);
      if (!written.IsFirst(utf8Name, name, nullptr)) {
        error = "member '" + path + "/" + utf8Name + "' " + kGivenTwiceReason;
        return false;
      }
      std::string value;
      if (!ValueText(element, i, path + "/" + utf8Name, value, error)) {
        return false;
      }
      StartMember(first, depth, utf8Name);
      text_ += value;
    }
    for (unsigned i = 0; i < children; ++i) {
      const XElement *child = element.GetElementByID(i);
      const std::string utf8Name = Utf8FromWide(child->GetName());
      const std::string childPath = path + "/" + utf8Name;
      if (depth == kMaxDepth) {
        error =
            "member '" + childPath + "' nests objects deeper than " + std::to_string(kMaxDepth) + " levels";
        return false;
      }
      if (!written.IsFirst(utf8Name, child->GetName(), child)) {
        error = "member '" + childPath + "' " + kGivenTwiceReason;
        return false;
      }
      StartMember(first, depth, utf8Name);
      if (!Write(*child, depth + 1, childPath, error)) {
        return false;
      }
    }
    text_ += "\n";
    text_.append(2 * (depth - 1), ' ');
    text_ += "}";
    return true;
  }

private:
  // The separator before a member, its indent and its name.
  void StartMember(bool &first, size_t depth, const std::string &utf8Name) {
    text_ += first ? "\n" : ",\n";
    first = false;
    text_.append(2 * depth, ' ');
    text_ += JsonText(Json(utf8Name));
    text_ += ": ";
  }

  // The element's value at index as JSON text; false for a float JSON cannot hold.
  static bool ValueText(const XElement &element, unsigned index, const std::string &memberPath,
                        std::string &value, std::string &error) {
    const wchar_t *name = element.GetItemName(index);
    switch (element.GetItemKind(index)) {
      case 1:
        value = JsonText(Json(element.GetInt(name)));
        return true;
      case 2: {
        const float number = element.GetFloat(name);
        const std::string unsavable = UnsavableFloat(number);
        if (!unsavable.empty()) {
          error = "member '" + memberPath + "' holds " + unsavable + ", a float JSON cannot hold";
          return false;
        }
        value = JsonText(Json(ShortestDouble(number)));
        return true;
      }
      default:
        value = JsonText(Json(Utf8FromWide(element.GetString(name).Array())));
        return true;
    }
  }

  std::string &text_;
};

// "line 3, column 7" of the byte at offset, columns counted in characters.
std::string LineAndColumn(const std::string &text, size_t offset) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      ++line;
      column = 1;
    } else if ((byte & 0xC0) != 0x80) {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// A misplaced token longer than this is not quoted in the error.
const size_t kShownTokenBytes = 24;

// Whether byte can be part of a bare word or number: the reader stops inside one, at the
// byte it could not take, so the word is told from where it starts.
bool IsWordByte(unsigned char byte) {
  return std::isalnum(byte) || byte == '.' || byte == '+' || byte == '-';
}

// Where the token ending at offset starts: a text's opening quote when the reader stopped
// at its closing one, the first byte of the word it stopped in, else offset itself.
size_t TokenStart(const std::string &text, size_t offset) {
  if (text[offset] != '"') {
    size_t start = offset;
    while (start > 0 && IsWordByte(static_cast<unsigned char>(text[start - 1]))) {
      --start;
    }
    return start;
  }
  for (size_t i = offset; i-- > 0;) {
    if (text[i] == '\n') {
      break;
    }
    if (text[i] == '"' && (i == 0 || text[i - 1] != '\\')) {
      return i;
    }
  }
  return offset;
}

// Why text is not JSON, given where the JSON reader stopped.
std::string SyntaxError(const std::string &text, size_t position) {
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
    return "the file holds no JSON";
  }
  const size_t offset = position > 0 ? position - 1 : 0;
  if (offset >= text.size()) {
    return "the JSON ends early, at " + LineAndColumn(text, text.size()) +
           " (a value or a closing '}' is missing)";
  }
  const size_t start = TokenStart(text, offset);
  std::string where = "JSON syntax error at " + LineAndColumn(text, start);
  const std::string found = text.substr(start, offset - start + 1);
  if (found.size() <= kShownTokenBytes && static_cast<unsigned char>(found[0]) > ' ') {
    where += ": '" + found + "' cannot stand there";
  }
  return where;
}

}  // namespace

std::unique_ptr<XElement> SceneFromJson(const std::string &text, std::string &error) {
  SceneReader reader;
  if (!Json::sax_parse(text, &reader) || reader.syntaxFailed) {
    error = SyntaxError(text, reader.syntaxPosition);
    return nullptr;
  }
  if (!reader.error.empty()) {
    error = reader.error;
    return nullptr;
  }
  return std::move(reader.root);
}

bool SceneToJson(const XElement &scene, std::string &text, std::string &error) {
  text.clear();
  SceneWriter writer(text);
  if (!writer.Write(scene, 1, "", error)) {
    return false;
  }
  text += "\n";
  return true;
}

std::unique_ptr<XElement> ReadSceneFile(const std::string &path, std::string &error) {
  std::error_code code;
  if (!std::filesystem::is_regular_file(std::filesystem::path(path), code)) {
    error = "cannot read scene file " + path + ": not a readable file";
    return nullptr;
  }
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  if (!file.is_open()) {
    error = "cannot open scene file " + path;
    return nullptr;
  }
  std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) {
    error = "cannot read scene file " + path;
    return nullptr;
  }
  std::string reason;
  std::unique_ptr<XElement> scene = SceneFromJson(content, reason);
  if (!scene) {
    error = "malformed scene file " + path + ": " + reason;
  }
  return scene;
}

bool WriteSceneFile(const std::string &path, const XElement &scene, std::string &error) {
  std::string text, reason;
  if (!SceneToJson(scene, text, reason)) {
    error = "scene file " + path + " not saved: " + reason;
    return false;
  }
  const std::filesystem::path target = FollowLinks(std::filesystem::path(path));
  if (IsReadOnly(target)) {
    error = "scene file " + path + " not saved: the file is read-only";
    return false;
  }
  FileReplacement replacement(target);
  if (!replacement.Create()) {
    error = "cannot create a temporary file beside scene file " + path;
    return false;
  }
  if (!replacement.Write(text)) {
    error = "cannot write scene file " + replacement.Temporary().string();
    return false;
  }
  if (!replacement.Commit()) {
    error = "cannot replace scene file " + path;
    return false;
  }
  return true;
}

}  // namespace hostapp
