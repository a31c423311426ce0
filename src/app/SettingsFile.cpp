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
#include "platform/FailureCause.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Secrets.h"
#include "platform/TextCodec.h"
#include "plugin/KpgFile.h"
#include "split/SetExtras.h"

namespace plova {
namespace {

// Every key of the settings file, named once for its read at start and its write at close.
struct SettingKey {
  const char* section;
  const char* name;
};

constexpr char kSystem[] = "System";
constexpr char kTab1[] = "tab1";
constexpr char kTab2[] = "tab2";
constexpr char kTab3[] = "tab3";
constexpr char kTab4[] = "tab4";
constexpr char kPlugin[] = "plugin";

constexpr SettingKey kSystemLeft{kSystem, "Left"};
constexpr SettingKey kSystemTop{kSystem, "Top"};
constexpr SettingKey kSystemWidth{kSystem, "Width"};
constexpr SettingKey kSystemHeight{kSystem, "Height"};
constexpr SettingKey kSystemTab{kSystem, "tab"};
constexpr SettingKey kTab1SizeF{kTab1, "sizeF"};
constexpr SettingKey kTab1SizeT{kTab1, "sizeT"};
constexpr SettingKey kTab1FileExt{kTab1, "fileExt"};
constexpr SettingKey kTab1CheckExt{kTab1, "checkExt"};
constexpr SettingKey kTab1CheckExtRnd{kTab1, "checkExtRnd"};
constexpr SettingKey kTab1Split{kTab1, "split"};
constexpr SettingKey kTab1CheckDir{kTab1, "checkDir"};
constexpr SettingKey kTab1SizeDir{kTab1, "sizeDir"};
constexpr SettingKey kTab1ModeSubDir{kTab1, "modeSubDir"};
constexpr SettingKey kTab1ModeKind{kTab1, "modeKind"};
constexpr SettingKey kTab1CheckDirPriority{kTab1, "checkDirPriority"};
constexpr SettingKey kTab1EditKPX{kTab1, "editKPX"};
constexpr SettingKey kTab1Comment{kTab1, "comment"};
constexpr SettingKey kTab1CheckSyncKPX{kTab1, "checkSyncKPX"};
constexpr SettingKey kTab1CheckCRC{kTab1, "checkCRC"};
constexpr SettingKey kTab1CheckHTML{kTab1, "checkHTML"};
constexpr SettingKey kTab1ModeDirKind{kTab1, "modeDirKind"};
constexpr SettingKey kTab1SepUnit{kTab1, "sepUnit"};
constexpr SettingKey kTab1SplitPtn{kTab1, "splitPtn"};
constexpr SettingKey kTab1SplitNum{kTab1, "splitNum"};
constexpr SettingKey kTab1Password{kTab1, "password"};
constexpr SettingKey kTab2SaveLoc{kTab2, "saveLoc"};
constexpr SettingKey kTab2CheckDir{kTab2, "checkDir"};
constexpr SettingKey kTab2DestDir{kTab2, "destDir"};
constexpr SettingKey kTab3SaveLoc{kTab3, "saveLoc"};
constexpr SettingKey kTab3Attr{kTab3, "attr"};
constexpr SettingKey kTab3OnlyNG{kTab3, "OnlyNG"};
constexpr SettingKey kTab3SortList{kTab3, "SortList"};
constexpr SettingKey kTab3SubDir{kTab3, "SubDir"};
constexpr SettingKey kTab3DispSizeErr{kTab3, "DispSizeErr"};
constexpr SettingKey kTab3DelErrorFile{kTab3, "DelErrorFile"};
constexpr SettingKey kTab3AutoCombo{kTab3, "autoCombo"};
constexpr SettingKey kTab3ChangeFileName{kTab3, "changeFileName"};
constexpr SettingKey kTab3DestDir{kTab3, "destDir"};
constexpr SettingKey kTab3Password{kTab3, "password"};
constexpr SettingKey kTab4Msg{kTab4, "msg"};
constexpr SettingKey kTab4Embed{kTab4, "embed"};
constexpr SettingKey kTab4Sepwrite{kTab4, "sepwrite"};
constexpr SettingKey kTab4Crccheck{kTab4, "crccheck"};
constexpr SettingKey kTab4Stayontop{kTab4, "stayontop"};
constexpr SettingKey kTab4Autodel{kTab4, "autodel"};
constexpr SettingKey kTab4History{kTab4, "history"};
constexpr SettingKey kTab4Trashbox{kTab4, "trashbox"};
constexpr SettingKey kTab4Recovery{kTab4, "recovery"};
constexpr SettingKey kTab4Recoverypercent{kTab4, "recoverypercent"};
constexpr SettingKey kTab4Sha256list{kTab4, "sha256list"};
constexpr SettingKey kPluginUse{kPlugin, "use"};
constexpr SettingKey kPluginSelect{kPlugin, "select"};
constexpr SettingKey kPluginName{kPlugin, "name"};
constexpr SettingKey kTab4Language{LanguageSection, LanguageKey};
// Where an earlier version kept DelErrorFile.
constexpr SettingKey kOlderTab3DelErrorFile{"tab3,", "DelErrorFile"};
constexpr int kTabCount = 4;
constexpr int kUnitCount = 3;  // "Byte", "KByte", "MByte"
constexpr int kDefaultUnit = 1;

// A stored text as the window shows it: files written here hold UTF-8, an older file Big5.
QString StoredText(const IniFile& ini, const SettingKey& key, const char* defaultValue = "") {
  return Text(DisplayText(ini.ReadString(key.section, key.name, defaultValue)));
}

int ReadNumber(const IniFile& ini, const SettingKey& key, int defaultValue) {
  return ini.ReadInteger(key.section, key.name, defaultValue);
}

void WriteNumber(IniFile& ini, const SettingKey& key, int value) { ini.WriteInteger(key.section, key.name, value); }

void WriteText(IniFile& ini, const SettingKey& key, const std::string& value) {
  ini.WriteString(key.section, key.name, value);
}

void SetCheck(QCheckBox* box, const IniFile& ini, const SettingKey& key, bool defaultValue) {
  box->setChecked(ini.ReadBool(key.section, key.name, defaultValue));
}

void WriteCheck(IniFile& ini, const SettingKey& key, const QCheckBox* box) {
  ini.WriteBool(key.section, key.name, box->isChecked());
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
QString DestinationText(const IniFile& ini, const SettingKey& key, const char* controlName) {
  const QString text = StoredText(ini, key);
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
QString LoadPassword(IniFile& ini, const SettingKey& key, SecretStore& secrets, bool& rewrite) {
  const std::string stored = ini.ReadString(key.section, key.name, "");
  if (stored.empty()) return {};
  if (SecretStore::IsProtected(stored)) {
    const std::optional<std::string> opened = secrets.Unprotect(stored);
    return opened ? Text(DisplayText(*opened)) : QString();
  }
  const std::string sealed = secrets.Protect(stored);
  if (SecretStore::IsProtected(sealed)) {
    WriteText(ini, key, sealed);
    rewrite = true;
  }
  return Text(DisplayText(stored));
}

// A password key at close: removed with checkHistory on; written only sealed. Without a usable
// key the stored value stays as it was: it may be one that opens again once the key is back.
void SavePassword(IniFile& ini, const SettingKey& key, const QComboBox* box, const HistoryContext& ctx) {
  if (ctx.checkHistory) {
    ini.DeleteKey(key.section, key.name);
    return;
  }
  if (ctx.secrets == nullptr || !ctx.secrets->KeyAvailable()) return;
  const std::string plain = Bytes(box->currentText());
  if (plain.empty()) {
    WriteText(ini, key, "");
    return;
  }
  const std::string sealed = ctx.secrets->Protect(plain);
  if (SecretStore::IsProtected(sealed)) WriteText(ini, key, sealed);
}

// The remembered plugin as the catalogue will look it up: the stored bytes, or, for a name an
// older version stored in Big5, the decoded name when only that one is a file of the folder.
std::string StoredPluginName(const IniFile& ini, const std::string& pluginFolder) {
  const std::string stored = ini.ReadString(kPluginName.section, kPluginName.name, "");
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
  PlaceWindow(form, ReadNumber(ini, kSystemLeft, -1), ReadNumber(ini, kSystemTop, -1),
              ReadNumber(ini, kSystemWidth, -1), ReadNumber(ini, kSystemHeight, -1));
}

void LoadSettings(TformMain& form) {
  SplitPage& tab1 = *form.tab1;
  ReSplitPage& tab2 = *form.tab2;
  JoinPage& tab3 = *form.tab3;
  SettingsPage& tab4 = *form.tab4;
  IniFile ini(SettingsFile(form.dataFolder()));
  bool rewrite = false;

  const int tab = ReadNumber(ini, kSystemTab, 0);
  if (tab >= 0 && tab < kTabCount) form.page1->setCurrentIndex(tab);

  tab1.sizeF1->setText(PositiveOrEmpty(ReadNumber(ini, kTab1SizeF, -1)));
  tab1.sizeT1->setText(PositiveOrEmpty(ReadNumber(ini, kTab1SizeT, 250)));
  tab1.fileF1->clear();
  tab1.fileExt1->setEditText(StoredText(ini, kTab1FileExt, "*.pdf"));
  SetCheck(tab1.checkExt1, ini, kTab1CheckExt, false);
  SetCheck(tab1.checkExtRnd1, ini, kTab1CheckExtRnd, false);
  tab1.modeSplit1->setItemIndex(ReadNumber(ini, kTab1Split, 0));
  SetCheck(tab1.checkDir1, ini, kTab1CheckDir, true);
  const int sizeDir = ReadNumber(ini, kTab1SizeDir, 30);
  tab1.sizeD1->setText(QString::number(sizeDir == 0 ? 30 : sizeDir));
  tab1.modeSubDir1->setItemIndex(ReadNumber(ini, kTab1ModeSubDir, 0));
  tab1.modeKind1->setItemIndex(ReadNumber(ini, kTab1ModeKind, 0));
  tab1.password1->setEditText(LoadPassword(ini, kTab1Password, form.secrets(), rewrite));
  SetCheck(tab1.checkDirPriority1, ini, kTab1CheckDirPriority, false);
  if (tab1.checkDirPriority1->isChecked()) {
    const QString folder = StoredText(ini, kTab1EditKPX);
    tab1.editKPX1->setText(folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder
                                                                                 : folder + QLatin1Char('/'));
  }
  tab1.editComment1->setEditText(StoredText(ini, kTab1Comment));
  SetCheck(tab1.checkSyncKPXName1, ini, kTab1CheckSyncKPX, false);
  SetCheck(tab1.checkCRC1, ini, kTab1CheckCRC, false);
  SetCheck(tab1.checkHTML1, ini, kTab1CheckHTML, false);
  tab1.modeDirKind1->setItemIndex(ReadNumber(ini, kTab1ModeDirKind, 0));
  const int unit = ReadNumber(ini, kTab1SepUnit, kDefaultUnit);
  tab1.sepUnit1->setCurrentIndex(unit >= 0 && unit < kUnitCount ? unit : kDefaultUnit);
  tab1.modeSplitPtn1->setItemIndex(ReadNumber(ini, kTab1SplitPtn, 0));
  tab1.splitNum1->setText(QString::number(ReadNumber(ini, kTab1SplitNum, 1)));

  tab2.editKPX2->clear();
  tab2.editSrc2->clear();
  tab2.editDest2->setText(DestinationText(ini, kTab2DestDir, "editDest2"));
  SelectOnly(tab2.saveLocation2Group, ReadNumber(ini, kTab2SaveLoc, 1));
  SetCheck(tab2.checkDir2, ini, kTab2CheckDir, false);

  tab3.editKPX3->clear();
  tab3.editDest3->setText(DestinationText(ini, kTab3DestDir, "editDest3"));
  (ReadNumber(ini, kTab3SaveLoc, 0) != 0 ? tab3.saveLocation1 : tab3.saveLocation2)->setChecked(true);
  SetCheck(tab4.checkAttr1, ini, kTab3Attr, false);
  SetCheck(tab3.checkOnlyNG, ini, kTab3OnlyNG, true);
  SetCheck(tab3.checkSortList, ini, kTab3SortList, false);
  tab3.modeSubDir3->setItemIndex(ReadNumber(ini, kTab3SubDir, 1));
  SetCheck(tab3.checkDispSizeErr, ini, kTab3DispSizeErr, false);
  SetCheck(tab4.checkDelErrFile, ini, kTab3DelErrorFile, false);
  const int older = ReadNumber(ini, kOlderTab3DelErrorFile, -1);
  if (older != -1) {
    tab4.checkDelErrFile->setChecked(older != 0);
    ini.EraseSection(kOlderTab3DelErrorFile.section);
    rewrite = true;
  }
  SetCheck(tab4.checkAutoCombo, ini, kTab3AutoCombo, false);
  SetCheck(tab3.checkChangeFileName, ini, kTab3ChangeFileName, false);
  tab3.password3->setEditText(LoadPassword(ini, kTab3Password, form.secrets(), rewrite));
  tab3.changeFileName->clear();

  SetCheck(tab4.checkMessageBox1, ini, kTab4Msg, true);
  SetCheck(tab4.checkPlugin1, ini, kPluginUse, false);
  SetCheck(tab4.checkPluginSelect1, ini, kPluginSelect, true);
  form.SetCurrentPluginName(StoredPluginName(ini, form.PluginFolder()));
  {
    // The notice about the temporary index is for the user who ticks the box, not for every
    // start with it ticked; the action buttons follow it with the tab-change steps.
    const QSignalBlocker quiet(tab4.checkEmbed1);
    SetCheck(tab4.checkEmbed1, ini, kTab4Embed, false);
  }
  SetCheck(tab4.checkSepWrite1, ini, kTab4Sepwrite, false);
  SetCheck(tab4.checkCRCCheck1, ini, kTab4Crccheck, false);
  SetCheck(tab4.checkStayOnTop1, ini, kTab4Stayontop, false);
  SetCheck(tab4.checkAutoDelete1, ini, kTab4Autodel, false);
  SetCheck(tab4.checkHistory, ini, kTab4History, false);
  SetCheck(tab4.checkTrashBox, ini, kTab4Trashbox, false);
  SetCheck(tab4.checkRecovery1, ini, kTab4Recovery, false);
  const int percent = ReadNumber(ini, kTab4Recoverypercent, DefaultRecoveryPercent);
  tab4.recoveryPercent1->setValue(percent >= 1 && percent <= 100 ? percent : DefaultRecoveryPercent);
  SetCheck(tab4.checkSha256List1, ini, kTab4Sha256list, true);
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
  if (ReadNumber(ini, kOlderTab3DelErrorFile, -1) != -1) ini.EraseSection(kOlderTab3DelErrorFile.section);
  const HistoryContext ctx = form.historyContext();
  // A list that cannot be written loses the session's entries: the user hears of it as of the
  // settings file.
  std::vector<std::pair<std::string, int>> unsaved;  // each file with the system's reason
  TakeFailureCause();                                 // a reason noted before is none of theirs
  auto saveList = [&](QComboBox* box, const char* fileName) {
    if (!SaveHistoryList(box, fileName, ctx)) {
      unsaved.emplace_back(DataFilePath(ctx.dataFolder, fileName), TakeFailureCause());
    }
  };

  WriteNumber(ini, kSystemLeft, form.x());
  WriteNumber(ini, kSystemTop, form.y());
  // A maximised window comes back at the size it had before.
  const QSize size = form.isMaximized() ? form.normalGeometry().size() : form.size();
  WriteNumber(ini, kSystemWidth, size.width());
  WriteNumber(ini, kSystemHeight, size.height());
  WriteNumber(ini, kSystemTab, form.page1->currentIndex());

  WriteNumber(ini, kTab1SizeF, NumberBoxValue(tab1.sizeF1));
  WriteNumber(ini, kTab1SizeT, NumberBoxValue(tab1.sizeT1));
  WriteText(ini, kTab1FileExt, Bytes(tab1.fileExt1->currentText()));
  SavePassword(ini, kTab1Password, tab1.password1, ctx);
  saveList(tab1.password1, SplitPasswordListFile);
  if (ctx.checkHistory) {
    ini.DeleteKey(kTab1Comment.section, kTab1Comment.name);
  } else {
    WriteText(ini, kTab1Comment, Bytes(tab1.editComment1->currentText()));
  }
  saveList(tab1.editComment1, CommentListFile);
  WriteNumber(ini, kTab1Split, tab1.modeSplit1->itemIndex());
  WriteCheck(ini, kTab1CheckDir, tab1.checkDir1);
  WriteCheck(ini, kTab1CheckExt, tab1.checkExt1);
  WriteCheck(ini, kTab1CheckExtRnd, tab1.checkExtRnd1);
  WriteCheck(ini, kTab1CheckDirPriority, tab1.checkDirPriority1);
  WriteCheck(ini, kTab1CheckCRC, tab1.checkCRC1);
  WriteCheck(ini, kTab1CheckHTML, tab1.checkHTML1);
  WriteNumber(ini, kTab1ModeDirKind, tab1.modeDirKind1->itemIndex());
  WriteText(ini, kTab1EditKPX,
      tab1.checkDirPriority1->isChecked() ? RememberedIndexFolder(Bytes(tab1.editKPX1->text())) : "");
  WriteNumber(ini, kTab1SizeDir, NumberBoxValue(tab1.sizeD1));
  WriteNumber(ini, kTab1ModeSubDir, tab1.modeSubDir1->itemIndex());
  WriteNumber(ini, kTab1ModeKind, tab1.modeKind1->itemIndex());
  WriteCheck(ini, kTab1CheckSyncKPX, tab1.checkSyncKPXName1);
  WriteNumber(ini, kTab1SepUnit, tab1.sepUnit1->currentIndex());
  WriteNumber(ini, kTab1SplitPtn, tab1.modeSplitPtn1->itemIndex());
  WriteNumber(ini, kTab1SplitNum, NumberBoxValue(tab1.splitNum1));

  WriteText(ini, kTab2DestDir, Bytes(tab2.editDest2->text()));
  const int saveLoc = tab2.saveLocation2Group->checkedId();
  WriteNumber(ini, kTab2SaveLoc, saveLoc < 0 ? 2 : saveLoc);
  WriteCheck(ini, kTab2CheckDir, tab2.checkDir2);

  WriteText(ini, kTab3DestDir, Bytes(tab3.editDest3->text()));
  WriteNumber(ini, kTab3SaveLoc, tab3.saveLocation1->isChecked() ? 1 : 0);
  WriteCheck(ini, kTab3Attr, tab4.checkAttr1);
  WriteCheck(ini, kTab3OnlyNG, tab3.checkOnlyNG);
  WriteCheck(ini, kTab3SortList, tab3.checkSortList);
  WriteNumber(ini, kTab3SubDir, tab3.modeSubDir3->itemIndex());
  WriteCheck(ini, kTab3DispSizeErr, tab3.checkDispSizeErr);
  WriteCheck(ini, kTab3DelErrorFile, tab4.checkDelErrFile);
  WriteCheck(ini, kTab3AutoCombo, tab4.checkAutoCombo);
  WriteCheck(ini, kTab3ChangeFileName, tab3.checkChangeFileName);
  SavePassword(ini, kTab3Password, tab3.password3, ctx);
  saveList(tab3.password3, JoinPasswordListFile);

  WriteCheck(ini, kTab4Msg, tab4.checkMessageBox1);
  WriteCheck(ini, kPluginUse, tab4.checkPlugin1);
  WriteCheck(ini, kPluginSelect, tab4.checkPluginSelect1);
  WriteText(ini, kPluginName, form.CurrentPluginName());
  WriteCheck(ini, kTab4Embed, tab4.checkEmbed1);
  WriteCheck(ini, kTab4Sepwrite, tab4.checkSepWrite1);
  WriteCheck(ini, kTab4Crccheck, tab4.checkCRCCheck1);
  WriteCheck(ini, kTab4Stayontop, tab4.checkStayOnTop1);
  WriteCheck(ini, kTab4Autodel, tab4.checkAutoDelete1);
  WriteCheck(ini, kTab4History, tab4.checkHistory);
  WriteCheck(ini, kTab4Trashbox, tab4.checkTrashBox);
  WriteCheck(ini, kTab4Recovery, tab4.checkRecovery1);
  WriteNumber(ini, kTab4Recoverypercent, tab4.recoveryPercent1->value());
  WriteCheck(ini, kTab4Sha256list, tab4.checkSha256List1);
  WriteNumber(ini, kTab4Language, tab4.language1->currentIndex());

  if (!ini.Save()) unsaved.emplace(unsaved.begin(), path, TakeFailureCause());
  if (unsaved.empty()) return true;
  QString text;
  for (const auto& [file, cause] : unsaved) {
    if (!text.isEmpty()) text += QLatin1Char('\n');
    text += Ui::tr("%1無法寫入").arg(Text(file));
    if (cause != 0) text += QStringLiteral(": ") + Text(ReasonText(cause));
  }
  form.dialogs().Message(&form, text, QStringLiteral("PLOVA"), IconKind::Error);
  return false;
}

}  // namespace plova
