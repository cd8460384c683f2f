#include "hostapp/SceneFile.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "host/OBSApi.h"
#include "hostapp/FileSystem.h"
#include "hostapp/WideText.h"

namespace hostapp {

const wchar_t kSceneElementName[] = L"scene";

namespace {

using Json = nlohmann::ordered_json;
// Where each member name of one JSON object stands among its members.
using MemberIndex = std::unordered_map<std::string, size_t>;

// Objects nest at most this deep, the top level counting as the first.
const size_t kMaxDepth = 64;
// Numbers from here on round to infinity as a 32-bit float: halfway between the largest
// float and 2^128.
const double kFloatOverflow = 0x1.ffffffp127;

const char kNoKindReason[] = "is not text, a 32-bit integer, a number or an object";

const char kGivenTwiceReason[] = "is given twice in one object";

// A new member name of object, added last; nullptr when object has a member of that name
// already. Names are looked up through index instead of the object's own linear search.
Json *NewMember(Json &object, MemberIndex &index, const std::string &name) {
  Json::object_t &members = object.get_ref<Json::object_t &>();
  if (!index.emplace(name, members.size()).second) {
    return nullptr;
  }
  members.emplace_back(name, Json());
  return &members.back().second;
}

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

// Fills object from element, at depth (the top level being 1) and path ("" for the top
// level). Stops at the first member the loader would refuse to read back, naming it.
bool ElementToJson(const XElement &element, size_t depth, const std::string &path, Json &object,
                   std::string &error) {
  object = Json::object();
  object.get_ref<Json::object_t &>().reserve(element.NumItems() + element.NumElements());
  MemberIndex index;
  for (unsigned i = 0; i < element.NumItems(); ++i) {
    const wchar_t *name = element.GetItemName(i);
    std::string utf8Name = Utf8FromWide(name);
    Json *member = NewMember(object, index, utf8Name);
    if (member == nullptr) {
      error = "member '" + path + "/" + utf8Name + "' " + kGivenTwiceReason;
      return false;
    }
    Json &value = *member;
    switch (element.GetItemKind(i)) {
      case 1:
        value = element.GetInt(name);
        break;
      case 2: {
        const float number = element.GetFloat(name);
        const std::string unsavable = UnsavableFloat(number);
        if (!unsavable.empty()) {
          error = "member '" + path + "/" + utf8Name + "' holds " + unsavable + ", a float JSON cannot hold";
          return false;
        }
        value = ShortestDouble(number);
        break;
      }
      default:
        value = Utf8FromWide(element.GetString(name).Array());
        break;
    }
  }
  for (unsigned i = 0; i < element.NumElements(); ++i) {
    const XElement *child = element.GetElementByID(i);
    std::string utf8Name = Utf8FromWide(child->GetName());
    std::string childPath = path + "/" + utf8Name;
    if (depth == kMaxDepth) {
      error = "member '" + childPath + "' nests objects deeper than " + std::to_string(kMaxDepth) + " levels";
      return false;
    }
    Json *member = NewMember(object, index, utf8Name);
    if (member == nullptr) {
      error = "member '" + childPath + "' " + kGivenTwiceReason;
      return false;
    }
    if (!ElementToJson(*child, depth + 1, childPath, *member, error)) {
      return false;
    }
  }
  return true;
}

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
  Json root;
  if (!ElementToJson(scene, 1, "", root, error)) {
    return false;
  }
  text = root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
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
