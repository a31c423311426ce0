#include "app/Notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace plova {

void NotifyDesktop(const QString& summary, const QString& body) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  // app name, id to replace, icon, summary, body, actions, hints, timeout (-1: the server's)
  call << QStringLiteral("PLOVA") << 0u << QStringLiteral("plova") << summary << body << QStringList()
       << QVariantMap() << -1;
  bus.send(call);  // no answer is awaited: the window never waits for the desktop
}

}  // namespace plova
