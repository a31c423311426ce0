#include "app/SettingsFile.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>

#include "app/Controls.h"
#include "app/HistoryBinding.h"
#include "app/JoinPage.h"
#include "app/MainWindow.h"
#include "app/RadioGroup.h"
#include "app/ReSplitPage.h"
#include "app/SettingsPage.h"
#include "app/SplitPage.h"
#include "app/Translations.h"
#include "app/Ui.h"
#include "platform/DataFolder.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Secrets.h"
#include "platform/TextCodec.h"
#include "plugin/KpgFile.h"
#include "split/SetExtras.h"

namespace plova {
namespace {

constexpr char kSystem[] = "System";
constexpr char kTab1[] = "tab1";
constexpr char kTab2[] = "tab2";
constexpr char kTab3[] = "tab3";
constexpr char kTab4[] = "tab4";
constexpr char kPlugin[] = "plugin";
// Where an earlier version kept DelErrorFile.
constexpr char kOlderTab3[] = "tab3,";
constexpr char kPassword[] = "password";
constexpr int kTabCount = 4;
constexpr int kUnitCount = 3;  // "Byte", "KByte", "MByte"
constexpr int kDefaultUnit = 1;

// A stored text as the window shows it: files written here hold UTF-8, an older file Big5.
QString StoredText(const IniFile& ini, const char* section, const char* key, const char* defaultValue = "") {
  return Text(DisplayText(ini.ReadString(section, key, defaultValue)));
}

void SetCheck(QCheckBox* box, const IniFile& ini, const char* section, const char* key, bool defaultValue) {
  box->setChecked(ini.ReadBool(section, key, defaultValue));
}

void WriteCheck(IniFile& ini, const char* section, const char* key, const QCheckBox* box) {
  ini.WriteBool(section, key, box->isChecked());
}

// A size box shows a stored number of at least 1; anything else leaves it empty.
QString PositiveOrEmpty(int value) { return value >= 1 ? QString::number(value) : QString(); }

// What a number box stores: its number, 0 when it is empty (or, after a paste, not a number).
int NumberBoxValue(const QLineEdit* box) {
  bool ok = false;
  const int value = box->text().toInt(&ok);
  return ok ? value : 0;
}

// A destination box whose stored text is the control's own name was never filled in.
QString DestinationText(const IniFile& ini, const char* section, const char* controlName) {
  const QString text = StoredText(ini, section, "destDir");
  return text == QLatin1String(controlName) ? QString() : text;
}

// Selects button `index` of group, or none when there is no such button.
void SelectOnly(QButtonGroup* group, int index) {
  if (QAbstractButton* button = group->button(index)) {
    button->setChecked(true);
    return;
  }
  QAbstractButton* checked = group->checkedButton();
  if (checked == nullptr) return;
  // An exclusive group never lets its last checked button go.
  group->setExclusive(false);
  checked->setChecked(false);
  group->setExclusive(true);
}

// The stored window place: the size when it is at least the window's minimum, then the position,
// each edge only when it is not negative. The whole window is kept on the screen that holds the
// stored corner (moved in where it would stick out); when no screen holds it any more, the window
// is centred on the primary screen. On a screen smaller than the window's minimum (a large scale
// factor) the minimum is lowered to the screen: the pages scroll instead.
void PlaceWindow(TformMain& form, int left, int top, int width, int height) {
  if (width >= form.minimumWidth() && height >= form.minimumHeight()) form.resize(width, height);
  QPoint corner = form.pos();
  if (left >= 0) corner.setX(left);
  if (top >= 0) corner.setY(top);
  // What the window system adds around the window, known once it has been shown.
  const QSize frame = form.frameGeometry().size() - form.geometry().size();
  const QScreen* screen = left < 0 && top < 0 ? form.screen() : QGuiApplication::screenAt(corner);
  const bool lost = screen == nullptr;
  if (lost) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect room = screen->availableGeometry();
  const QSize fit = (room.size() - frame).expandedTo(QSize(1, 1));
  form.setMinimumSize(form.minimumSize().boundedTo(fit));
  const QSize size = form.size().boundedTo(fit).expandedTo(form.minimumSize());
  if (size != form.size()) form.resize(size);
  if (left < 0 && top < 0) return;  // the window system places it
  QRect place(corner, size + frame);
  if (lost) place.moveCenter(room.center());
  if (place.right() > room.right()) place.moveRight(room.right());
  if (place.bottom() > room.bottom()) place.moveBottom(room.bottom());
  // The title bar stays reachable: the top and left edges win over the others.
  if (place.left() < room.left()) place.moveLeft(room.left());
  if (place.top() < room.top()) place.moveTop(room.top());
  form.move(place.topLeft());
}

// A password key: sealed, or plain in a file of an earlier version. One that does not open
// loads as empty. A plain one is sealed in `ini` and `rewrite` set, so the load writes it back
// protected; without a usable key it stays as it is.
QString LoadPassword(IniFile& ini, const char* section, SecretStore& secrets, bool& rewrite) {
  const std::string stored = ini.ReadString(section, kPassword, "");
  if (stored.empty()) return {};
  if (SecretStore::IsProtected(stored)) {
    const std::optional<std::string> opened = secrets.Unprotect(stored);
    return opened ? Text(DisplayText(*opened)) : QString();
  }
  const std::string sealed = secrets.Protect(stored);
  if (SecretStore::IsProtected(sealed)) {
    ini.WriteString(section, kPassword, sealed);
    rewrite = true;
  }
  return Text(DisplayText(stored));
}

// A password key at close: removed with checkHistory on; written only sealed. Without a usable
// key the stored value stays as it was: it may be one that opens again once the key is back.
void SavePassword(IniFile& ini, const char* section, const QComboBox* box, const HistoryContext& ctx) {
  if (ctx.checkHistory) {
    ini.DeleteKey(section, kPassword);
    return;
  }
  if (ctx.secrets == nullptr || !ctx.secrets->KeyAvailable()) return;
  const std::string plain = Bytes(box->currentText());
  if (plain.empty()) {
    ini.WriteString(section, kPassword, "");
    return;
  }
  const std::string sealed = ctx.secrets->Protect(plain);
  if (SecretStore::IsProtected(sealed)) ini.WriteString(section, kPassword, sealed);
}

// The remembered plugin as the catalogue will look it up: the stored bytes, or, for a name an
// older version stored in Big5, the decoded name when only that one is a file of the folder.
std::string StoredPluginName(const IniFile& ini, const std::string& pluginFolder) {
  const std::string stored = ini.ReadString(kPlugin, "name", "");
  if (IsValidUtf8(stored) || !FindPluginFile(pluginFolder, stored).empty()) return stored;
  const std::string decoded = DisplayText(stored);
  return FindPluginFile(pluginFolder, decoded).empty() ? stored : decoded;
}

}  // namespace

std::string SettingsFileName() {
  std::string program = NamePart(Bytes(QCoreApplication::applicationFilePath()));
  if (program.empty()) program = "plova";
  return ReplaceExtension(program, ".INI");
}

std::string SettingsFile(const std::string& dataFolder) {
  return DataFilePath(dataFolder, SettingsFileName());
}

std::string RememberedIndexFolder(const std::string& editKPX1) {
  if (IsDirectory(editKPX1)) return WithSlash(editKPX1);
  const std::string folder = FolderPart(editKPX1);
  if (IsDirectory(folder)) return folder;
  if (folder.size() > 1) {
    const std::string above = FolderPart(folder.substr(0, folder.size() - 1));
    if (IsDirectory(above)) return above;
  }
  return {};
}

void RestoreWindowPlace(TformMain& form) {
  IniFile ini(SettingsFile(form.dataFolder()));
  PlaceWindow(form, ini.ReadInteger(kSystem, "Left", -1), ini.ReadInteger(kSystem, "Top", -1),
              ini.ReadInteger(kSystem, "Width", -1), ini.ReadInteger(kSystem, "Height", -1));
}

void LoadSettings(TformMain& form) {
  SplitPage& tab1 = *form.tab1;
  ReSplitPage& tab2 = *form.tab2;
  JoinPage& tab3 = *form.tab3;
  SettingsPage& tab4 = *form.tab4;
  IniFile ini(SettingsFile(form.dataFolder()));
  bool rewrite = false;

  const int tab = ini.ReadInteger(kSystem, "tab", 0);
  if (tab >= 0 && tab < kTabCount) form.page1->setCurrentIndex(tab);

  tab1.sizeF1->setText(PositiveOrEmpty(ini.ReadInteger(kTab1, "sizeF", -1)));
  tab1.sizeT1->setText(PositiveOrEmpty(ini.ReadInteger(kTab1, "sizeT", 250)));
  tab1.fileF1->clear();
  tab1.fileExt1->setEditText(StoredText(ini, kTab1, "fileExt", "*.pdf"));
  SetCheck(tab1.checkExt1, ini, kTab1, "checkExt", false);
  SetCheck(tab1.checkExtRnd1, ini, kTab1, "checkExtRnd", false);
  tab1.modeSplit1->setItemIndex(ini.ReadInteger(kTab1, "split", 0));
  SetCheck(tab1.checkDir1, ini, kTab1, "checkDir", true);
  const int sizeDir = ini.ReadInteger(kTab1, "sizeDir", 30);
  tab1.sizeD1->setText(QString::number(sizeDir == 0 ? 30 : sizeDir));
  tab1.modeSubDir1->setItemIndex(ini.ReadInteger(kTab1, "modeSubDir", 0));
  tab1.modeKind1->setItemIndex(ini.ReadInteger(kTab1, "modeKind", 0));
  tab1.password1->setEditText(LoadPassword(ini, kTab1, form.secrets(), rewrite));
  SetCheck(tab1.checkDirPriority1, ini, kTab1, "checkDirPriority", false);
  if (tab1.checkDirPriority1->isChecked()) {
    const QString folder = StoredText(ini, kTab1, "editKPX");
    tab1.editKPX1->setText(folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder
                                                                                 : folder + QLatin1Char('/'));
  }
  tab1.editComment1->setEditText(StoredText(ini, kTab1, "comment"));
  SetCheck(tab1.checkSyncKPXName1, ini, kTab1, "checkSyncKPX", false);
  SetCheck(tab1.checkCRC1, ini, kTab1, "checkCRC", false);
  SetCheck(tab1.checkHTML1, ini, kTab1, "checkHTML", false);
  tab1.modeDirKind1->setItemIndex(ini.ReadInteger(kTab1, "modeDirKind", 0));
  const int unit = ini.ReadInteger(kTab1, "sepUnit", kDefaultUnit);
  tab1.sepUnit1->setCurrentIndex(unit >= 0 && unit < kUnitCount ? unit : kDefaultUnit);
  tab1.modeSplitPtn1->setItemIndex(ini.ReadInteger(kTab1, "splitPtn", 0));
  tab1.splitNum1->setText(QString::number(ini.ReadInteger(kTab1, "splitNum", 1)));

  tab2.editKPX2->clear();
  tab2.editSrc2->clear();
  tab2.editDest2->setText(DestinationText(ini, kTab2, "editDest2"));
  SelectOnly(tab2.saveLocation2Group, ini.ReadInteger(kTab2, "saveLoc", 1));
  SetCheck(tab2.checkDir2, ini, kTab2, "checkDir", false);

  tab3.editKPX3->clear();
  tab3.editDest3->setText(DestinationText(ini, kTab3, "editDest3"));
  (ini.ReadInteger(kTab3, "saveLoc", 0) != 0 ? tab3.saveLocation1 : tab3.saveLocation2)->setChecked(true);
  SetCheck(tab4.checkAttr1, ini, kTab3, "attr", false);
  SetCheck(tab3.checkOnlyNG, ini, kTab3, "OnlyNG", true);
  SetCheck(tab3.checkSortList, ini, kTab3, "SortList", false);
  tab3.modeSubDir3->setItemIndex(ini.ReadInteger(kTab3, "SubDir", 1));
  SetCheck(tab3.checkDispSizeErr, ini, kTab3, "DispSizeErr", false);
  SetCheck(tab4.checkDelErrFile, ini, kTab3, "DelErrorFile", false);
  const int older = ini.ReadInteger(kOlderTab3, "DelErrorFile", -1);
  if (older != -1) {
    tab4.checkDelErrFile->setChecked(older != 0);
    ini.EraseSection(kOlderTab3);
    rewrite = true;
  }
  SetCheck(tab4.checkAutoCombo, ini, kTab3, "autoCombo", false);
  SetCheck(tab3.checkChangeFileName, ini, kTab3, "changeFileName", false);
  tab3.password3->setEditText(LoadPassword(ini, kTab3, form.secrets(), rewrite));
  tab3.changeFileName->clear();

  SetCheck(tab4.checkMessageBox1, ini, kTab4, "msg", true);
  SetCheck(tab4.checkPlugin1, ini, kPlugin, "use", false);
  SetCheck(tab4.checkPluginSelect1, ini, kPlugin, "select", true);
  form.SetCurrentPluginName(StoredPluginName(ini, form.PluginFolder()));
  {
    // The notice about the temporary index is for the user who ticks the box, not for every
    // start with it ticked; the action buttons follow it with the tab-change steps.
    const QSignalBlocker quiet(tab4.checkEmbed1);
    SetCheck(tab4.checkEmbed1, ini, kTab4, "embed", false);
  }
  SetCheck(tab4.checkSepWrite1, ini, kTab4, "sepwrite", false);
  SetCheck(tab4.checkCRCCheck1, ini, kTab4, "crccheck", false);
  SetCheck(tab4.checkStayOnTop1, ini, kTab4, "stayontop", false);
  SetCheck(tab4.checkAutoDelete1, ini, kTab4, "autodel", false);
  SetCheck(tab4.checkHistory, ini, kTab4, "history", false);
  SetCheck(tab4.checkTrashBox, ini, kTab4, "trashbox", false);
  SetCheck(tab4.checkRecovery1, ini, kTab4, "recovery", false);
  const int percent = ini.ReadInteger(kTab4, "recoverypercent", DefaultRecoveryPercent);
  tab4.recoveryPercent1->setValue(percent >= 1 && percent <= 100 ? percent : DefaultRecoveryPercent);
  SetCheck(tab4.checkSha256List1, ini, kTab4, "sha256list", false);
  tab4.language1->setCurrentIndex(static_cast<int>(StoredLanguageChoice(ini)));

  // No password stays in the clear and the older section goes at once; when the file cannot be
  // written now, the close writes both again.
  if (rewrite) ini.Save();
}

bool SaveSettings(TformMain& form) {
  SplitPage& tab1 = *form.tab1;
  ReSplitPage& tab2 = *form.tab2;
  JoinPage& tab3 = *form.tab3;
  SettingsPage& tab4 = *form.tab4;
  tab4.UnloadPlugin();
  const std::string path = SettingsFile(form.dataFolder());
  // Read afresh: keys that this version does not write stay as they are. The older section was
  // taken up at load; should its erasure then not have been written, it goes now, or it would
  // undo the user's choice of checkDelErrFile at the next start.
  IniFile ini(path);
  if (ini.ReadInteger(kOlderTab3, "DelErrorFile", -1) != -1) ini.EraseSection(kOlderTab3);
  const HistoryContext ctx = form.historyContext();
  // A list that cannot be written loses the session's entries: the user hears of it as of the
  // settings file.
  std::vector<std::string> unsaved;
  auto saveList = [&](QComboBox* box, const char* fileName) {
    if (!SaveHistoryList(box, fileName, ctx)) unsaved.push_back(DataFilePath(ctx.dataFolder, fileName));
  };

  ini.WriteInteger(kSystem, "Left", form.x());
  ini.WriteInteger(kSystem, "Top", form.y());
  // A maximised window comes back at the size it had before.
  const QSize size = form.isMaximized() ? form.normalGeometry().size() : form.size();
  ini.WriteInteger(kSystem, "Width", size.width());
  ini.WriteInteger(kSystem, "Height", size.height());
  ini.WriteInteger(kSystem, "tab", form.page1->currentIndex());

  ini.WriteInteger(kTab1, "sizeF", NumberBoxValue(tab1.sizeF1));
  ini.WriteInteger(kTab1, "sizeT", NumberBoxValue(tab1.sizeT1));
  ini.WriteString(kTab1, "fileExt", Bytes(tab1.fileExt1->currentText()));
  SavePassword(ini, kTab1, tab1.password1, ctx);
  saveList(tab1.password1, SplitPasswordListFile);
  if (ctx.checkHistory) {
    ini.DeleteKey(kTab1, "comment");
  } else {
    ini.WriteString(kTab1, "comment", Bytes(tab1.editComment1->currentText()));
  }
  saveList(tab1.editComment1, CommentListFile);
  ini.WriteInteger(kTab1, "split", tab1.modeSplit1->itemIndex());
  WriteCheck(ini, kTab1, "checkDir", tab1.checkDir1);
  WriteCheck(ini, kTab1, "checkExt", tab1.checkExt1);
  WriteCheck(ini, kTab1, "checkExtRnd", tab1.checkExtRnd1);
  WriteCheck(ini, kTab1, "checkDirPriority", tab1.checkDirPriority1);
  WriteCheck(ini, kTab1, "checkCRC", tab1.checkCRC1);
  WriteCheck(ini, kTab1, "checkHTML", tab1.checkHTML1);
  ini.WriteInteger(kTab1, "modeDirKind", tab1.modeDirKind1->itemIndex());
  ini.WriteString(
      kTab1, "editKPX",
      tab1.checkDirPriority1->isChecked() ? RememberedIndexFolder(Bytes(tab1.editKPX1->text())) : "");
  ini.WriteInteger(kTab1, "sizeDir", NumberBoxValue(tab1.sizeD1));
  ini.WriteInteger(kTab1, "modeSubDir", tab1.modeSubDir1->itemIndex());
  ini.WriteInteger(kTab1, "modeKind", tab1.modeKind1->itemIndex());
  WriteCheck(ini, kTab1, "checkSyncKPX", tab1.checkSyncKPXName1);
  ini.WriteInteger(kTab1, "sepUnit", tab1.sepUnit1->currentIndex());
  ini.WriteInteger(kTab1, "splitPtn", tab1.modeSplitPtn1->itemIndex());
  ini.WriteInteger(kTab1, "splitNum", NumberBoxValue(tab1.splitNum1));

  ini.WriteString(kTab2, "destDir", Bytes(tab2.editDest2->text()));
  const int saveLoc = tab2.saveLocation2Group->checkedId();
  ini.WriteInteger(kTab2, "saveLoc", saveLoc < 0 ? 2 : saveLoc);
  WriteCheck(ini, kTab2, "checkDir", tab2.checkDir2);

  ini.WriteString(kTab3, "destDir", Bytes(tab3.editDest3->text()));
  ini.WriteInteger(kTab3, "saveLoc", tab3.saveLocation1->isChecked() ? 1 : 0);
  WriteCheck(ini, kTab3, "attr", tab4.checkAttr1);
  WriteCheck(ini, kTab3, "OnlyNG", tab3.checkOnlyNG);
  WriteCheck(ini, kTab3, "SortList", tab3.checkSortList);
  ini.WriteInteger(kTab3, "SubDir", tab3.modeSubDir3->itemIndex());
  WriteCheck(ini, kTab3, "DispSizeErr", tab3.checkDispSizeErr);
  WriteCheck(ini, kTab3, "DelErrorFile", tab4.checkDelErrFile);
  WriteCheck(ini, kTab3, "autoCombo", tab4.checkAutoCombo);
  WriteCheck(ini, kTab3, "changeFileName", tab3.checkChangeFileName);
  SavePassword(ini, kTab3, tab3.password3, ctx);
  saveList(tab3.password3, JoinPasswordListFile);

  WriteCheck(ini, kTab4, "msg", tab4.checkMessageBox1);
  WriteCheck(ini, kPlugin, "use", tab4.checkPlugin1);
  WriteCheck(ini, kPlugin, "select", tab4.checkPluginSelect1);
  ini.WriteString(kPlugin, "name", form.CurrentPluginName());
  WriteCheck(ini, kTab4, "embed", tab4.checkEmbed1);
  WriteCheck(ini, kTab4, "sepwrite", tab4.checkSepWrite1);
  WriteCheck(ini, kTab4, "crccheck", tab4.checkCRCCheck1);
  WriteCheck(ini, kTab4, "stayontop", tab4.checkStayOnTop1);
  WriteCheck(ini, kTab4, "autodel", tab4.checkAutoDelete1);
  WriteCheck(ini, kTab4, "history", tab4.checkHistory);
  WriteCheck(ini, kTab4, "trashbox", tab4.checkTrashBox);
  WriteCheck(ini, kTab4, "recovery", tab4.checkRecovery1);
  ini.WriteInteger(kTab4, "recoverypercent", tab4.recoveryPercent1->value());
  WriteCheck(ini, kTab4, "sha256list", tab4.checkSha256List1);
  ini.WriteInteger(LanguageSection, LanguageKey, tab4.language1->currentIndex());

  if (!ini.Save()) unsaved.insert(unsaved.begin(), path);
  if (unsaved.empty()) return true;
  QString text;
  for (const std::string& file : unsaved) {
    if (!text.isEmpty()) text += QLatin1Char('\n');
    text += Ui::tr("%1無法寫入").arg(Text(file));
  }
  form.dialogs().Message(&form, text, QStringLiteral("PLOVA"), IconKind::Error);
  return false;
}

}  // namespace plova
