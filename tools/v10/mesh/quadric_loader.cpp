// Finds and loads the decimation module at its first use, from fixed places only.
#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

#include "files/reports.h"
#include "quadric_decimation.h"

namespace {

namespace fs = std::filesystem;

struct LoadedModule {
  QuadricDecimate* decimate = nullptr;
  std::string failure;  // why not, where decimate is null
};

// The running program as the kernel names it: never from the command line, the
// environment or the working directory.
fs::path running_program() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : program;
}

// The benchmarks and fuzzers link the convert path in folders of their own: a build
// folder's module is theirs too, but only for a program that runs from within that
// build folder, so that an installed program never looks in a build folder's place.
bool runs_in_build_tree(const fs::path& program) {
#ifdef V10_BUILD_TREE
  std::error_code error;
  const fs::path tree = fs::canonical(V10_BUILD_TREE, error);
  if (error) return false;
  const auto [tree_end, program_at] = std::mismatch(tree.begin(), tree.end(), program.begin(), program.end());
  return tree_end == tree.end() && program_at != program.end();
#else
  (void)program;
  return false;
#endif
}

// Absolute paths only, so that dlopen never searches the library path.
std::vector<fs::path> module_places(const fs::path& program) {
  std::vector<fs::path> places;
  if (program.empty()) return places;
  const fs::path folder = program.parent_path();
  places.push_back(folder / quadric_module_name);
  // An installed program: <prefix>/bin/v10 and <prefix>/lib/lorquith/.
  if (folder.filename() == "bin") places.push_back(folder.parent_path() / "lib" / "lorquith" / quadric_module_name);
#ifdef V10_QUADRIC_BUILD_MODULE
  if (runs_in_build_tree(program)) places.push_back(V10_QUADRIC_BUILD_MODULE);
#endif
  return places;
}

LoadedModule load_module() {
  const std::string cannot = std::string("cannot decimate it: the module ") + quadric_module_name + " cannot be loaded: ";
  const fs::path program = running_program();
  if (program.empty()) return {nullptr, cannot + "the running program's folder is not known"};
  std::string looked_in;
  for (const fs::path& place : module_places(program)) {
    std::error_code error;
    if (!fs::exists(place, error)) {
      looked_in += (looked_in.empty() ? "" : " nor in ") + shown_text(place.parent_path().string());
      continue;
    }
    void* module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    const char* why = module ? nullptr : dlerror();
    if (module) {
      if (void* entry = dlsym(module, quadric_decimate_symbol)) return {reinterpret_cast<QuadricDecimate*>(entry), {}};
      why = dlerror();
    }
    return {nullptr, cannot + shown_text(why ? why : "it has no entry point")};
  }
  return {nullptr, cannot + "it is not in " + looked_in};
}

}  // namespace

QuadricMesh decimate_by_quadric(const QuadricMesh& from, size_t target, bool drop_degenerate) {
  static const LoadedModule loaded = load_module();
  if (!loaded.decimate) throw QuadricModuleMissing(loaded.failure);
  QuadricMesh decimated;
  const auto most = static_cast<size_t>(std::numeric_limits<int32_t>::max());
  loaded.decimate(from, static_cast<int32_t>(std::min(target, most)), drop_degenerate, decimated);
  return decimated;
}
