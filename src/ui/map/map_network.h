// The two network questions asked before the map opens and while it shows: is the computer
// connected at all, and can the map service's tile host be reached. Tests give their own answers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace trackette {

class MapNetwork {
 public:
  virtual ~MapNetwork() = default;
  // Cheap: asked on every GPS fix while the map is open.
  virtual bool Connected() = 0;
  // A connection to the host within the timeout (the window waits for it).
  virtual bool Reachable(const std::string& host, uint16_t port, int32_t timeout_ms) = 0;
};

// The system's answers: the network information backend (or, without one, any interface that is
// up with an address other than loopback) and a TCP connection to the host.
std::shared_ptr<MapNetwork> SystemMapNetwork();

// Fixed answers.
class FixedMapNetwork : public MapNetwork {
 public:
  FixedMapNetwork(bool connected, bool reachable)
      : m_connected(connected), m_reachable(reachable) {}
  bool Connected() override { return m_connected; }
  bool Reachable(const std::string&, uint16_t, int32_t) override { return m_reachable; }
  void SetConnected(bool connected) { m_connected = connected; }
  void SetReachable(bool reachable) { m_reachable = reachable; }

 private:
  bool m_connected;
  bool m_reachable;
};

}  // namespace trackette
