// The tile server of tile_server.py on 127.0.0.1, for the duration of a test.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "platform/process.h"
#include "test_support.h"

namespace tb::test {

class TileTestServer {
  public:
    TileTestServer();  // waits until it listens; Port() is 0 when it did not start
    int Port() const { return port_; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The requests so far: "PATH USER-AGENT" each.
    std::vector<std::string> Requests() const;

  private:
    TempDir dir_;
    ChildProcess process_;
    int port_ = 0;
};

// The server's synthetic terrain, in metres.
inline double TestSurface(double lat, double lon) {
    return 1000.0 + 2000.0 * (lat - 35.0) + 1500.0 * (lon - 138.0) +
           50.0 * std::sin((lat - 35.0) * 200.0) * std::cos((lon - 138.0) * 200.0);
}

}  // namespace tb::test
