/*
 * Answers the map window's network questions from the system. Connected asks Qt's network
 * information backend for reachability, and scans the interfaces when there is no backend or it
 * does not know. Reachable opens a TCP connection and waits for it. SystemMapNetwork makes a new
 * instance on each call.
 */
#include "ui/map/map_network.h"

#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QString>
#include <QTcpSocket>

namespace trackette {
namespace {

bool AnyInterfaceUp() {
  const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
  for (const QNetworkInterface& i : interfaces) {
    const auto flags = i.flags();
    if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
        flags.testFlag(QNetworkInterface::IsLoopBack))
      continue;
    // An interface that is up and running but has no address does not count.
    if (!i.addressEntries().isEmpty()) return true;
  }
  return false;
}

class SystemNetwork : public MapNetwork {
 public:
  SystemNetwork() {
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
      m_information = QNetworkInformation::instance();
  }

  bool Connected() override {
    if (m_information != nullptr &&
        m_information->supports(QNetworkInformation::Feature::Reachability)) {
      const auto r = m_information->reachability();
      // Unknown falls through to the interface scan; Local, Site and Online all count as
      // connected.
      if (r != QNetworkInformation::Reachability::Unknown)
        return r != QNetworkInformation::Reachability::Disconnected;
    }
    return AnyInterfaceUp();
  }

  bool Reachable(const std::string& host, uint16_t port, int32_t timeout_ms) override {
    if (host.empty()) return false;
    QTcpSocket socket;
    socket.connectToHost(QString::fromStdString(host), port);
    // Blocks the calling thread for up to timeout_ms; abort then drops the socket at once.
    const bool ok = socket.waitForConnected(timeout_ms);
    socket.abort();
    return ok;
  }

 private:
  QNetworkInformation* m_information = nullptr;
};

}  // namespace

std::shared_ptr<MapNetwork> SystemMapNetwork() {
  return std::make_shared<SystemNetwork>();
}

}  // namespace trackette
