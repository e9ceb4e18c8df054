/*
 * Implements the map test helpers. TileServer paints one grid tile, encodes it to PNG once, and
 * serves it from a localhost server on a port the system picks. RunScript turns the page's
 * asynchronous JavaScript callback into a blocking call by running the Qt event loop until the
 * callback fires or the timeout passes. PageState and WaitForPage are built on RunScript and
 * polling.
 */
#include "ui/browser/map_browser_support.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTcpSocket>
#include <QTest>
#include <QWebEnginePage>
#include <memory>

namespace trackette::test {

TileServer::TileServer() {
  QImage tile(256, 256, QImage::Format_RGB32);
  tile.fill(QColor(214, 232, 200));
  {
    QPainter p(&tile);
    p.setPen(QColor(170, 190, 160));
    p.drawRect(0, 0, 255, 255);
    p.drawLine(0, 128, 255, 128);
    p.drawLine(128, 0, 128, 255);
  }
  QBuffer buffer(&m_png);
  buffer.open(QIODevice::WriteOnly);
  tile.save(&buffer, "PNG");
  // Port 0 lets the system pick a free port, which Port and Template read back.
  m_server.listen(QHostAddress::LocalHost, 0);
  QObject::connect(&m_server, &QTcpServer::newConnection, this, &TileServer::OnConnection);
}

std::string TileServer::Template() const {
  return "http://127.0.0.1:" + std::to_string(Port()) + "/{z}/{x}/{y}.png";
}

void TileServer::OnConnection() {
  while (QTcpSocket* socket = m_server.nextPendingConnection()) {
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto request = std::make_shared<QByteArray>();
    // Bytes may arrive in pieces, so they collect in a buffer per connection until the blank line
    // that ends the headers. The request line is not looked at, so every path gets the same tile.
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
      request->append(socket->readAll());
      if (!request->contains("\r\n\r\n")) return;
      ++m_requests;
      QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: ";
      reply.append(QByteArray::number(m_png.size()));
      reply.append("\r\nAccess-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n");
      reply.append(m_png);
      socket->write(reply);
      // Connection: close plus disconnect ends each exchange, and the disconnected signal then
      // deletes the socket.
      socket->disconnectFromHost();
    });
  }
}

uint16_t ClosedPort() {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  const uint16_t port = server.serverPort();
  // Closing frees the port, so connections to it are refused as long as nothing else takes it.
  server.close();
  return port;
}

QVariant RunScript(QWebEnginePage* page, const QString& script, int timeout_ms) {
  // Shared pointers keep the state alive for a callback that arrives after the timeout has already
  // returned.
  auto done = std::make_shared<bool>(false);
  auto result = std::make_shared<QVariant>();
  page->runJavaScript(script, [done, result](const QVariant& v) {
    *result = v;
    *done = true;
  });
  // On timeout an invalid QVariant comes back, which toMap turns into an empty map.
  if (!QTest::qWaitFor([&] { return *done; }, timeout_ms)) return QVariant();
  return *result;
}

QVariantMap PageState(CGoogleMapDlg* map) {
  return RunScript(map->Page(), QStringLiteral("trkState()")).toMap();
}

bool WaitForPage(CGoogleMapDlg* map, int timeout_ms) {
  return QTest::qWaitFor([&] { return map->PageLoaded(); }, timeout_ms);
}

}  // namespace trackette::test
