// A throwaway FTP server on 127.0.0.1 for the upload tests: pyftpdlib with
// one user ("walker") whose home is <root>/home, started and killed by the test.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tb::test {

inline constexpr const char* kFtpUser = "walker";
inline constexpr const char* kFtpPassword = "p@ss:/ w%rd#?";

class FtpTestServer {
  public:
    // tls: explicit TLS required, with a self-signed certificate in <root>/server.pem.
    // stallAfter: the data channel stops reading after this many bytes.
    explicit FtpTestServer(const std::filesystem::path& root, bool tls = false, int stallAfter = 0);
    ~FtpTestServer() { Kill(); }
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    void Kill();
    std::vector<std::string> LogLines() const;
    // Control connections accepted so far.
    int Connections() const;
    // "TEXT" or "BINARY" for a file the server received, empty when none.
    std::string ModeOf(const std::string& remotePath) const;
    // The local path of a remote one ("/a/b" below the home folder).
    std::string Remote(const std::string& remotePath) const { return home + remotePath; }

    int port = 0;
    std::string home;
    std::string log;
    std::string cert;

  private:
    pid_t pid_ = -1;
};

}  // namespace tb::test
