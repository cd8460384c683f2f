/*
 * Finds the module files of a folder, loads each one and calls its LoadPlugin, and later takes
 * them down in reverse. The functions for opening, symbol lookup and closing hide the difference
 * between Windows and dlopen systems, so the class itself has no platform code. Only modules whose
 * LoadPlugin succeeded enter the list, and UnloadAll works from that list alone. Sources created
 * by the modules must be destroyed before UnloadAll.
 */
#include "hostapp/PluginModules.h"

#include "hostlib/HostLib.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace hostapp {

namespace {

// The exported functions are called through these types without any check, so a plugin's
// LoadPlugin and UnloadPlugin must have exactly these signatures.
typedef bool (*LoadPluginProc)();
typedef void (*UnloadPluginProc)();

#if defined(_WIN32)
const char kModuleExtension[] = ".dll";

void *OpenLibrary(const std::filesystem::path &path, std::string &reason) {
  HMODULE library = LoadLibraryW(path.c_str());
  if (library == nullptr) {
    reason = "LoadLibraryW failed with error " + std::to_string(GetLastError());
  }
  return reinterpret_cast<void *>(library);
}

void *FindSymbol(void *library, const char *name) {
  return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void *library) {
  FreeLibrary(static_cast<HMODULE>(library));
}

// Windows file names ignore case.
bool IsModuleFile(const std::filesystem::path &path) {
  std::string extension = path.extension().string();
  // The lambda takes an unsigned char because tolower is undefined for negative values, which a
  // plain char can hold.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == kModuleExtension;
}
#else
const char kModuleExtension[] = ".so";

void *OpenLibrary(const std::filesystem::path &path, std::string &reason) {
  // RTLD_NOW makes an unresolved function fail here, with a reason, instead of at its first call.
  // RTLD_LOCAL keeps one module's symbols from being used to resolve another's.
  void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char *text = dlerror();
    reason = text != nullptr ? text : "dlopen failed";
  }
  return library;
}

void *FindSymbol(void *library, const char *name) {
  return dlsym(library, name);
}

void CloseLibrary(void *library) {
  dlclose(library);
}

bool IsModuleFile(const std::filesystem::path &path) {
  // Compares the last extension with case: "a.so" matches, "a.SO" and "a.so.1" do not.
  return path.extension() == kModuleExtension;
}
#endif

// Module files directly in folder, sorted by name; sub-folders are not searched.
std::vector<std::filesystem::path> ModuleFiles(const std::string &folder) {
  std::vector<std::filesystem::path> files;
  std::error_code code;
  // The error code form does not throw when the folder cannot be opened; the loop is skipped and
  // the list stays empty.
  for (std::filesystem::directory_iterator entry(folder, code), end; !code && entry != end;
       entry.increment(code)) {
    if (entry->is_regular_file(code) && IsModuleFile(entry->path())) {
      files.push_back(entry->path());
    }
  }
  // Directory order is unspecified, so sorting gives the same load order on each run.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

PluginModules::~PluginModules() {
  UnloadAll();
}

bool PluginModules::LoadAll(const std::string &folder, std::string &error) {
  for (const std::filesystem::path &file : ModuleFiles(folder)) {
    if (!LoadOne(file.string(), error)) {
      // The failed module was closed by LoadOne and never listed, so this stops just the ones
      // before it.
      UnloadAll();
      return false;
    }
  }
  return true;
}

bool PluginModules::LoadOne(const std::string &path, std::string &error) {
  std::string reason;
  void *library = OpenLibrary(std::filesystem::path(path), reason);
  if (library == nullptr) {
    error = "cannot load plugin module " + path + ": " + reason;
    return false;
  }
  auto load = reinterpret_cast<LoadPluginProc>(FindSymbol(library, "LoadPlugin"));
  if (load == nullptr) {
    error = "plugin module " + path + " has no LoadPlugin";
    CloseLibrary(library);
    return false;
  }
  Module module;
  module.path = path;
  module.library = library;
  // UnloadPlugin is optional: a null pointer is kept and skipped in UnloadAll.
  module.unload = reinterpret_cast<UnloadPluginProc>(FindSymbol(library, "UnloadPlugin"));
  // On failure the library is closed without calling UnloadPlugin, as the module never started.
  if (!load()) {
    error = "LoadPlugin of plugin module " + path + " failed";
    CloseLibrary(library);
    return false;
  }
  modules_.push_back(module);
  return true;
}

void PluginModules::UnloadAll() {
  // Each module is stopped before the first library is closed, so code shared between modules is
  // still mapped while they stop.
  for (auto module = modules_.rbegin(); module != modules_.rend(); ++module) {
    if (module->unload != nullptr) {
      module->unload();
    }
  }
  // Registered classes point into the modules.
  hostlib::ClearSourceClasses();
  for (auto module = modules_.rbegin(); module != modules_.rend(); ++module) {
    CloseLibrary(module->library);
  }
  // An empty list keeps a later call, such as the destructor's, from stopping or closing a module
  // twice.
  modules_.clear();
}

}  // namespace hostapp
