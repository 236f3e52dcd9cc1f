// The bridge against TLS servers whose certificates fail verification: a
// throwaway CA and its certificates made with openssl, served by
// `openssl s_server`. Every one is refused, and the texts name a certificate
// problem on the sync server, not an unreachable one.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "bridge_store.h"
#include "test_support.h"

namespace vx::bridge {
namespace {

using vx::testing::TempDir;

// Returns std::system's status, so 0 means the shell command succeeded, which is what the
// ASSERT_EQ calls in SetUp check.
int run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str());
}

// Binds to port 0, left by the zeroed address, so the kernel picks an unused port, and getsockname
// reads the choice back. The socket is closed before returning because s_server has to bind the
// same port itself.
int free_port() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(s);
  return ntohs(a.sin_port);
}

// True once something listens on the port: a loopback connect succeeds only then. The connection
// is closed at once and carries no data.
bool accepts(int port) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// `openssl s_server` with one certificate on a free port of this machine,
// stopped with the object.
class TlsServer {
 public:
  TlsServer(const std::filesystem::path& cert, const std::filesystem::path& key)
      : port_(free_port()) {
    // The port is chosen before the fork, so the child that serves on it and the parent that polls
    // it agree. If openssl cannot be executed, the child leaves through _exit, which skips the
    // exit handlers and buffered output inherited from the test process.
    pid_ = ::fork();
    if (pid_ == 0) {
      std::string accept = "127.0.0.1:" + std::to_string(port_);
      ::execlp("openssl", "openssl", "s_server", "-quiet", "-www", "-accept", accept.c_str(),
               "-cert", cert.c_str(), "-key", key.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Waits until the server listens, at most 200 rounds of 25 ms, about 5 seconds plus the
    // connects. Running out of rounds raises no error here; the expectations in the test would
    // then fail.
    for (int i = 0; i < 200 && !accepts(port_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  // Waiting after the signal reaps the child, so it has exited before the next case starts its own
  // server.
  ~TlsServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::string url() const { return "https://localhost:" + std::to_string(port_); }

 private:
  int port_;
  pid_t pid_ = -1;
};

class CertificateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so a machine without openssl reports
    // a skip, not a failure.
    if (run("openssl version") != 0) GTEST_SKIP() << "openssl is not installed";
    const std::string d = dir_.path().string() + "/";
    // A CA nobody trusts, a certificate for localhost that it signed, and a
    // self-signed certificate for localhost.
    ASSERT_EQ(run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=Throwaway-CA"
                  " -keyout " +
                  d + "ca.key -out " + d + "ca.pem"),
              0);
    // Makes only a key and a signing request; the CA key from the step before turns the request
    // into signed.pem below.
    ASSERT_EQ(run("openssl req -newkey rsa:2048 -nodes -subj /CN=localhost -keyout " + d +
                  "signed.key -out " + d + "signed.csr"),
              0);
    ASSERT_EQ(run("printf 'subjectAltName=DNS:localhost,IP:127.0.0.1' > " + d + "san.ext"), 0);
    ASSERT_EQ(run("openssl x509 -req -days 2 -in " + d + "signed.csr -CA " + d + "ca.pem -CAkey " +
                  d + "ca.key -CAcreateserial -extfile " + d + "san.ext -out " + d + "signed.pem"),
              0);
    ASSERT_EQ(run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost"
                  " -addext subjectAltName=DNS:localhost -keyout " +
                  d + "self.key -out " + d + "self.pem"),
              0);
  }
  std::filesystem::path file(const char* name) const { return dir_.path() / name; }

  TempDir dir_;
};

TEST_F(CertificateTest, ACertificateThatFailsVerificationIsRefusedAndNamed) {
  struct Case {
    const char* what;
    const char* cert;
    const char* key;
  };
  for (const Case& c : {Case{"signed by an unknown CA", "signed.pem", "signed.key"},
                        Case{"self-signed", "self.pem", "self.key"}}) {
    SCOPED_TRACE(c.what);
    TlsServer server(file(c.cert), file(c.key));
    TempDir bridge_dir;
    BridgeStore store;
    // Starting succeeds even though the server's certificate is bad; the refusal shows up only in
    // the account status and the fetch.
    ASSERT_EQ(store.start_with(bridge_dir.path().string(), {server.url(), "alice", "pw"}), 0);

    auto [word, note] = store.account_status_sync();
    EXPECT_EQ(word, "restricted");
    const std::string named =
        "the sync server " + server.url() + " sent a certificate that failed verification: ";
    // rfind with position 0 can match only at the start, so this is a prefix check. The reason
    // after the colon is left open, as it differs between the two cases.
    EXPECT_EQ(note.rfind(named, 0), 0u) << note;
    EXPECT_EQ(note.find("cannot be reached"), std::string::npos) << note;

    // A fetch is refused the same way and sends nothing.
    store.upsert("Note", R"({"id":"n1","title":"T","updatedAt":1})");
    store.fetch_json(std::nullopt, 0);
    std::string error = store.last_error();
    EXPECT_EQ(error.rfind("the sync server's certificate was refused", 0), 0u) << error;
    EXPECT_EQ(error.find("unreachable"), std::string::npos) << error;
    // System fields hold the server's revision, so their absence shows the note was never saved
    // there. The lookup with at() also needs the note to be still in the mirror.
    EXPECT_FALSE(store.inspect([](const Mirror& m, const std::string&) {
      return m.records.at("Note/n1").system_fields.has_value();
    }));
  }
}

}  // namespace
}  // namespace vx::bridge
