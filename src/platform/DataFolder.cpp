/*
 * Works out where the program's own files live, from the environment, the user database and the
 * path of the executable. ProgramDataFolder tries the override variable first, then the
 * executable's folder, then the per-user folder, which is created when needed. An empty string
 * means failure at every stage, and DataFilePath passes it on instead of building a relative path.
 */
#include "platform/DataFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/FileUtil.h"
#include "platform/Paths.h"

namespace plova {

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  // An unset variable and an empty one look the same to the callers.
  return v ? std::string(v) : std::string();
}

std::string HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  std::vector<char> buf(16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  // The call also returns 0 when the user has no entry, with found left null, so both are tested.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir) {
    return found->pw_dir;
  }
  return std::string();
}

}  // namespace

std::string ExecutablePath() {
  std::vector<char> buf(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::string();
    // readlink cuts a long path without an error, so a completely filled buffer may hold only part
    // of it; the buffer is doubled and the link read again.
    if (static_cast<size_t>(n) < buf.size()) {
      std::string path(buf.data(), static_cast<size_t>(n));
      // A binary replaced while running reads as "<path> (deleted)".
      static const std::string kDeleted = " (deleted)";
      // The file test keeps a program whose real name ends in " (deleted)" from losing that part.
      if (path.size() > kDeleted.size() &&
          path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0 && !FileExists(path)) {
        path.resize(path.size() - kDeleted.size());
      }
      return path;
    }
    buf.resize(buf.size() * 2);
  }
}

std::string ExecutableFolder() { return FolderPart(ExecutablePath()); }

std::string PerUserFolderFor(const std::string& xdgConfigHome, const std::string& home) {
  // A relative XDG_CONFIG_HOME is invalid and must be ignored.
  if (!xdgConfigHome.empty() && xdgConfigHome[0] == '/') return WithSlash(xdgConfigHome) + "plova/";
  if (!home.empty()) return WithSlash(home) + ".config/plova/";
  return std::string();
}

std::string ChooseDataFolder(const std::string& exeFolder, const std::string& xdgConfigHome,
                             const std::string& home) {
  // Creating files in a folder takes both write and search permission. For "/opt/p/bin/" the
  // marker is looked up under "/opt/p/share/".
  if (!exeFolder.empty() && IsDirectory(exeFolder) && access(exeFolder.c_str(), W_OK | X_OK) == 0 &&
      !FileExists(JoinPath(exeFolder, InstalledMarker))) {
    return WithSlash(exeFolder);
  }
  std::string folder = PerUserFolderFor(xdgConfigHome, home);
  if (folder.empty() || !MakeFolders(folder, 0700)) return std::string();
  return folder;
}

std::string PerUserFolder() {
  std::string folder = PerUserFolderFor(Env("XDG_CONFIG_HOME"), HomeFolder());
  if (folder.empty() || !MakeFolders(folder, 0700)) return std::string();
  return folder;
}

std::string DataFilePath(const std::string& dataFolder, const std::string& name) {
  return dataFolder.empty() ? std::string() : JoinPath(dataFolder, name);
}

std::string DataFolderOverride(const char* value) {
  // A bad value is passed over silently, and ProgramDataFolder goes on to its usual choice.
  if (value == nullptr || value[0] == '\0' || !IsDirectory(value)) return {};
  std::string folder = value;
  if (folder.back() != '/') folder += '/';
  return folder;
}

std::string ProgramDataFolder() {
  const std::string chosen = DataFolderOverride(std::getenv(DataFolderVariable));
  if (!chosen.empty()) return chosen;
  return ChooseDataFolder(ExecutableFolder(), Env("XDG_CONFIG_HOME"), HomeFolder());
}

}  // namespace plova
