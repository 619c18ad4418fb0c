/*
 * Starts the Python tile server as a child process, then learns its port from a file the server
 * writes into the temporary folder; Requests reads the server's log file from the same folder.
 */
#include "tile_test_server.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace tb::test {

TileTestServer::TileTestServer() {
    ProcessRequest request;
    request.program = "/usr/bin/python3";
    request.args = {(SourceDir() / "tests/support/tile_server.py").string(), dir_.File("port"), dir_.File("log")};
    if (!process_.Start(request)) return;
    // At most 200 reads 50 ms apart, about ten seconds; port_ stays 0 if none of them finds a
    // number.
    for (int i = 0; i < 200 && port_ == 0; ++i) {
        std::ifstream in(dir_.File("port"));
        if (!(in >> port_)) {
            port_ = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}

std::vector<std::string> TileTestServer::Requests() const {
    std::vector<std::string> lines;
    std::ifstream in(dir_.File("log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace tb::test
