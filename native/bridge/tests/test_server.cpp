/*
 * Runs one Node child per test process, learns its addresses and admin login from a single line of
 * JSON on the child's stdout, and then talks to it over HTTP. The constructor does the whole
 * handshake, so get() returns only after that line has parsed, and later calls reuse the stored
 * strings. Fault rules are sent to the proxy address, while call() goes to the server's own
 * address.
 */
#include "test_server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "cloud/couch_client.h"
#include "stored_record.h"

extern char** environ;

namespace vx::bridge::testing {

TestServer& TestServer::get() {
  // Allocated once and not deleted, so the reference stays valid during static destruction; if the
  // constructor throws, the next call tries again.
  static TestServer* server = new TestServer();
  return *server;
}

TestServer::TestServer() {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // A child that kept this write end would never see end of file on its own stdin.
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string script = std::string(VEXALUNE_SOURCE_DIR) + "/native/bridge/tests/test_server.mjs";
  const char* argv[] = {"node", script.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "node", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
    throw std::runtime_error("cannot start node");
  }
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  // The server ends when this process ends and the pipe closes.
  stdin_fd_ = in[1];
  std::string line;
  // Reading ends at the newline, or at end of file if the child exits early; an empty or cut-off
  // line then fails to parse below.
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  JsonParse parsed = parse_json(line);
  const Json* value = std::get_if<Json>(&parsed);
  if (value == nullptr) throw std::runtime_error("test server did not start: " + line);
  url_ = (*value)["server"];
  proxy_url_ = (*value)["proxy"];
  user_ = (*value)["user"];
  password_ = (*value)["password"];
}

void TestServer::set_rules(const Json& rules) {
  cloud::HttpClient http("", "");
  cloud::HttpRequest request;
  request.method = "PUT";
  request.url = proxy_url_ + "/__proxy/rules";
  request.body = rules.dump();
  http.send(request);
}

cloud::HttpResponse TestServer::call(const std::string& method, const std::string& path,
                                     const std::string& body) const {
  cloud::HttpClient http(user_, password_);
  cloud::HttpRequest request;
  request.method = method;
  request.url = url_ + "/" + path;
  request.body = body;
  return http.send(request);
}

std::string TestServer::user_database() const {
  return cloud::server_database_name(user_, kDatabaseName);
}

void TestServer::reset_database() const {
  call("DELETE", user_database());
}

}  // namespace vx::bridge::testing
