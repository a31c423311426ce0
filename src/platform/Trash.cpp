#include "platform/Trash.h"

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include "platform/FileUtil.h"

namespace plova {

bool MoveToTrash(const std::string& path) {
  if (path.empty()) return false;
  QByteArray bytes = QByteArray::fromStdString(path);
  QString name = QFile::decodeName(bytes);
  // A name that does not survive decoding would make Qt act on some other file.
  if (QFile::encodeName(name) != bytes) return false;
  if (!QFile::exists(name)) return false;
  // The home trash must exist before Qt looks for it: when Qt cannot make it (its data folder is
  // missing, say) it falls back to an empty path, which is the current folder, and moves the file
  // into ./files there.
  QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (data.isEmpty() ||
      !MakeFolders(QFile::encodeName(data + QStringLiteral("/Trash")).toStdString(), 0700)) {
    return false;
  }
  return QFile::moveToTrash(name);
}

}  // namespace plova
