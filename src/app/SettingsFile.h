#pragma once
// The settings file: every option and most entries of the main window, the window's position and
// the active tab. It is read once while the window is made and written once when it closes; the
// drop-down histories of the combo boxes keep files of their own (HistoryBinding.h).
#include <string>

namespace plova {

class TformMain;

// The settings file's name in the data folder: the running program's file name with its
// extension replaced by ".INI" ("plova.INI"), so that a copy under another name keeps its own.
std::string SettingsFileName();

// The settings file of a data folder; the empty path (which opens nothing) without one.
std::string SettingsFile(const std::string& dataFolder);

// Sets the window's controls from the settings file, in the order the file's keys were written,
// each the way a user would (so the controls' own reactions run); a missing or unreadable file,
// and every missing or unusable value, gives the first-start state. The two password keys are
// sealed with the window's secret store; one that does not open loads as empty. A plain password
// of an older file is sealed in the file at once, and the older "tab3," section is removed from
// it at once (both best effort: the file is only read when it cannot be written). The drop-down
// histories, the radio-group clamp and the plugin catalogue are left to the window's set-up,
// which runs them right after.
void LoadSettings(TformMain& form);
// The window's stored size and place ([System] Width, Height, Left, Top), once its minimum size is
// set: the whole window is kept on a screen.
void RestoreWindowPlace(TformMain& form);

// Unloads the plugin and writes every key from the window's controls (the history lists of the
// two passwords and the comment right after their keys); keys this version does not know stay
// as they are. The file is replaced in one step. A password is written sealed only: with checkHistory
// on its key is removed, and when it cannot be sealed the key keeps what it held. Returns false,
// after saying so in a message box, when the file could not be written: the old file then stays
// as it was. Never keeps the window from closing.
bool SaveSettings(TformMain& form);

// What SaveSettings stores for editKPX1's text with checkDirPriority1 on: the text when it is an
// existing folder, else its folder part when that exists, else the folder above that (each with
// a trailing "/"), else the empty text.
std::string RememberedIndexFolder(const std::string& editKPX1);

}  // namespace plova
