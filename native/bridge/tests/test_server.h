#pragma once
// The sync server of the tests (test_server.mjs): a PouchDB Server, or the
// CouchDB of VEXALUNE_TEST_COUCHDB_URL, behind a fault-injecting proxy.

#include <string>

#include "cloud/http_client.h"
#include "vx/json.h"

namespace vx::bridge::testing {

class TestServer {
 public:
  // The server of this test process, started on first use.
  static TestServer& get();

  const std::string& url() const { return url_; }
  const std::string& proxy_url() const { return proxy_url_; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }

  // Replaces the proxy's fault rules (a JSON array; [] for none).
  void set_rules(const Json& rules);
  // A direct call to the server as its admin.
  cloud::HttpResponse call(const std::string& method, const std::string& path,
                           const std::string& body = "") const;
  // The database of the admin user.
  std::string user_database() const;
  // Deletes the user's database so a test starts from an empty server.
  void reset_database() const;

 private:
  TestServer();
  std::string url_, proxy_url_, user_, password_;
  int stdin_fd_ = -1;
};

}  // namespace vx::bridge::testing
