// The plugin modules of a folder: loaded, started with LoadPlugin, stopped with UnloadPlugin.
#pragma once

#include <string>
#include <vector>

namespace hostapp {

class PluginModules {
public:
  PluginModules() = default;
  ~PluginModules();  // unloads whatever is still loaded
  PluginModules(const PluginModules &) = delete;
  PluginModules &operator=(const PluginModules &) = delete;

  // Loads every module file directly in folder (*.dll on Windows, *.so elsewhere), in name
  // order, and calls each one's LoadPlugin. A missing folder holds no modules. On the first
  // module that will not load, has no LoadPlugin or whose LoadPlugin returns false, the
  // modules already started are stopped and error holds a one-line reason.
  bool LoadAll(const std::string &folder, std::string &error);
  // Calls UnloadPlugin of every started module, last started first, then unloads them all.
  void UnloadAll();
  size_t Count() const { return modules_.size(); }

private:
  struct Module {
    std::string path;
    void *library = nullptr;
    void (*unload)() = nullptr;
  };
  bool LoadOne(const std::string &path, std::string &error);

  std::vector<Module> modules_;
};

}  // namespace hostapp
