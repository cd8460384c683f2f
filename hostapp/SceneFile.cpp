#include "hostapp/SceneFile.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>

#include "host/OBSApi.h"
#include "hostapp/WideText.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace hostapp {

const wchar_t kSceneElementName[] = L"scene";

namespace {

using Json = nlohmann::ordered_json;

// Collects nothing but the parser's first error message.
struct ErrorOnlySax : nlohmann::json_sax<Json> {
  std::string message;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t &) override { return true; }
  bool string(string_t &) override { return true; }
  bool binary(binary_t &) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t &) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &ex) override {
    message = ex.what();
    return false;
  }
};

// The parser's description of why text is not JSON.
std::string JsonErrorMessage(const std::string &text) {
  ErrorOnlySax sax;
  Json::sax_parse(text, &sax);
  return sax.message.empty() ? std::string("not valid JSON") : sax.message;
}

// Stores one non-object member as a value of element; false when JSON has no such kind.
bool StoreValue(const std::string &name, const Json &value, XElement &element) {
  std::wstring wideName = WideFromUtf8(name);
  switch (value.type()) {
    case Json::value_t::string:
      element.SetString(wideName.c_str(), WideFromUtf8(value.get_ref<const std::string &>()).c_str());
      return true;
    case Json::value_t::number_integer: {
      int64_t number = value.get<int64_t>();
      if (number < INT_MIN || number > INT_MAX) {
        return false;
      }
      element.SetInt(wideName.c_str(), static_cast<int>(number));
      return true;
    }
    case Json::value_t::number_unsigned: {
      uint64_t number = value.get<uint64_t>();
      if (number > static_cast<uint64_t>(INT_MAX)) {
        return false;
      }
      element.SetInt(wideName.c_str(), static_cast<int>(number));
      return true;
    }
    case Json::value_t::number_float:
      element.SetFloat(wideName.c_str(), static_cast<float>(value.get<double>()));
      return true;
    default:
      return false;
  }
}

// Fills element from the members of object, in order; where names the element for errors.
bool FillElement(const Json &object, XElement &element, const std::string &where, std::string &error) {
  for (auto member = object.begin(); member != object.end(); ++member) {
    const std::string &name = member.key();
    std::string path = where + "/" + name;
    if (member->is_object()) {
      XElement *child = element.CreateElement(WideFromUtf8(name).c_str());
      if (!FillElement(*member, *child, path, error)) {
        return false;
      }
      continue;
    }
    if (!StoreValue(name, *member, element)) {
      error = "member '" + path + "' is not text, a 32-bit integer, a number or an object";
      return false;
    }
  }
  return true;
}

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

Json ElementToJson(const XElement &element) {
  Json object = Json::object();
  for (unsigned i = 0; i < element.NumItems(); ++i) {
    const wchar_t *name = element.GetItemName(i);
    std::string key = Utf8FromWide(name);
    switch (element.GetItemKind(i)) {
      case 1:
        object[key] = element.GetInt(name);
        break;
      case 2:
        object[key] = ShortestDouble(element.GetFloat(name));
        break;
      default:
        object[key] = Utf8FromWide(element.GetString(name).Array());
        break;
    }
  }
  for (unsigned i = 0; i < element.NumElements(); ++i) {
    const XElement *child = element.GetElementByID(i);
    object[Utf8FromWide(child->GetName())] = ElementToJson(*child);
  }
  return object;
}

// Replaces target by source in one step.
bool ReplaceFile(const std::filesystem::path &source, const std::filesystem::path &target) {
#if defined(_WIN32)
  return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  return std::rename(source.c_str(), target.c_str()) == 0;
#endif
}

}  // namespace

std::unique_ptr<XElement> SceneFromJson(const std::string &text, std::string &error) {
  Json root = Json::parse(text, nullptr, false);
  if (root.is_discarded()) {
    error = JsonErrorMessage(text);
    return nullptr;
  }
  if (!root.is_object()) {
    error = "the top level is not a JSON object";
    return nullptr;
  }
  auto scene = std::make_unique<XElement>(kSceneElementName);
  if (!FillElement(root, *scene, "", error)) {
    return nullptr;
  }
  return scene;
}

std::string SceneToJson(const XElement &scene) {
  return ElementToJson(scene).dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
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
  std::filesystem::path target(path);
  std::filesystem::path temporary(path + ".tmp");
  std::string text = SceneToJson(scene);
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    if (!file) {
      error = "cannot write scene file " + temporary.string();
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  if (!ReplaceFile(temporary, target)) {
    error = "cannot replace scene file " + path;
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return false;
  }
  return true;
}

}  // namespace hostapp
