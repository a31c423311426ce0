#pragma once
// Where the program keeps its settings, history lists, HTML pattern and plugins: beside the program
// for a portable install the user may write to, else a per-user folder. Components take the chosen
// folder as a parameter; only start-up code calls ProgramDataFolder.
#include <string>

namespace plova {

// The full path of the running executable (from /proc/self/exe); empty when unknown.
std::string ExecutablePath();

// The executable's folder with a trailing "/"; empty when unknown.
std::string ExecutableFolder();

// The per-user folder for the given environment, with a trailing "/": xdgConfigHome + "/plova/"
// when xdgConfigHome is an absolute path, else home + "/.config/plova/". Empty when neither gives
// one. Pure: touches no file.
std::string PerUserFolderFor(const std::string& xdgConfigHome, const std::string& home);

// The data folder for an executable in exeFolder: exeFolder (with a trailing "/") when this user
// may write there and it is not an installed copy, otherwise PerUserFolderFor(xdgConfigHome,
// home), created (mode 0700, with any missing parents) on first use. Empty when neither folder
// can be had. An installed copy is one whose prefix holds the desktop entry (InstalledMarker):
// its bin folder is shared, even where this user (root, or a prefix in the home folder) may
// write there.
std::string ChooseDataFolder(const std::string& exeFolder, const std::string& xdgConfigHome,
                             const std::string& home);

// The file, relative to the executable's folder, that `cmake --install` puts beside every
// installed copy.
inline constexpr char InstalledMarker[] = "../share/applications/io.github.plova.Plova.desktop";
// PerUserFolderFor($XDG_CONFIG_HOME, home folder), created on first use; empty when it cannot be.
std::string PerUserFolder();

// The environment variable that names the data folder outright (portable installs, tests).
inline constexpr char DataFolderVariable[] = "PLOVA_DATA_DIR";
// value with a trailing "/" when it names an existing folder; empty otherwise (unset, empty, a
// file, a missing folder), so that the usual choice applies.
std::string DataFolderOverride(const char* value);

// The folder PLOVA_DATA_DIR names when it names one, else "beside the program": ChooseDataFolder
// for this executable and this environment.
std::string ProgramDataFolder();

// A file of the data folder: dataFolder + name, or the empty path (which opens nothing) when there
// is no data folder, so the program never falls back to writing into the current folder.
std::string DataFilePath(const std::string& dataFolder, const std::string& name);

}  // namespace plova
