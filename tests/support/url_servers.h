// url_servers.h: real http, https and ftp servers on 127.0.0.1 for the URL tests.
//
// Each TestServer runs tests/support/servers.py under Debian's python3 for the life
// of the object; the server also ends when this process does (its standard input
// closes). UrlWorld makes a folder of its own with the served files, a
// certificate made now with openssl, the settings of the Internet library
// (own cache folder, the certificate as trusted authority, no proxies) and the
// three servers.
#ifndef ZAN_TESTS_URL_URL_SERVERS_H
#define ZAN_TESTS_URL_URL_SERVERS_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char **environ;

namespace urltest {

namespace fs = std::filesystem;

// The whole content of a local file.
inline std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes a whole local file, making its folders.
inline void WriteFile(const std::string &path, const std::string &data) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

// Deterministic bytes that no two offsets share by accident.
inline std::string PatternBytes(size_t size, uint32_t seed) {
  std::string data(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char &c : data) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  return data;
}

// ASCII or UTF-8 text as UTF-16 (the tests use ASCII URLs).
inline std::u16string U16(const std::string &text) { return std::u16string(text.begin(), text.end()); }

// A server process of servers.py.
class TestServer {
 public:
  TestServer() = default;
  TestServer(const TestServer &) = delete;
  TestServer &operator=(const TestServer &) = delete;
  ~TestServer() { Stop(); }

  // Starts "http", "https" (with cert and key) or "ftp" serving root: false on failure.
  bool Start(const std::string &kind, const std::string &root, const std::string &cert = "",
             const std::string &key = "") {
    kind_ = kind;
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> args = {"/usr/bin/python3", ZAN_URL_SERVERS, kind, root};
    if (kind == "https") args.insert(args.end(), {cert, key});
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    if (spawned != 0) {
      pid_ = 0;
      close(out[0]);
      return false;
    }
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&p, 1, 20000) == 1) {
      char buffer[64];
      ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      line.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    port_ = atoi(line.c_str());
    return port_ > 0;
  }

  // Ends the server process.
  void Stop() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = 0;
  }

  int Port() const { return port_; }
  // "kind://127.0.0.1:port/" + path.
  std::string Url(const std::string &path) const {
    return kind_ + "://127.0.0.1:" + std::to_string(port_) + "/" + path;
  }

  // The number of requests an http server has seen for path ("/doc.bin"): -1 on failure.
  int RequestCount(const std::string &path) const {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
      std::string request = "GET /count" + path + " HTTP/1.0\r\n\r\n";
      if (write(s, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        char buffer[512];
        ssize_t n;
        while ((n = read(s, buffer, sizeof buffer)) > 0) reply.append(buffer, static_cast<size_t>(n));
      }
    }
    close(s);
    size_t body = reply.find("\r\n\r\n");
    return body == std::string::npos ? -1 : atoi(reply.c_str() + body + 4);
  }

 private:
  std::string kind_;
  pid_t pid_ = 0;
  int stdin_ = -1;
  int port_ = 0;
};

// Makes a self-signed certificate for name (an IP address or host name) with
// openssl: false on failure.
inline bool MakeCertificate(const std::string &folder, const std::string &stem, const std::string &name) {
  std::string san = (name.find_first_not_of("0123456789.") == std::string::npos ? "IP:" : "DNS:") + name;
  std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                        " -subj /CN=" + name + " -addext subjectAltName=" + san + " -keyout " + folder + "/" +
                        stem + ".key -out " + folder + "/" + stem + ".pem >/dev/null 2>&1";
  return system(command.c_str()) == 0;
}

// The names in a cache folder (entries and temporary files alike).
inline std::vector<std::string> CacheFiles(const std::string &folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto &item : fs::directory_iterator(folder, ignored)) names.push_back(item.path().filename());
  return names;
}

// A folder of the test's own with served files, settings and running servers.
struct UrlWorld {
  std::string folder;  // everything of this test
  std::string root;    // served by all three servers
  std::string cache;   // the Internet library's cache folder
  std::string doc;     // content of /doc.bin
  TestServer http, https, ftp;

  // Makes the folder, files and settings, and starts the servers named in kinds
  // ("http", "https", "ftp"): false on failure.
  bool Start(const std::vector<std::string> &kinds = {"http", "https", "ftp"}) {
    std::string base = fs::temp_directory_path().string() + "/zan_url_XXXXXX";
    if (!mkdtemp(&base[0])) return false;
    folder = base;
    root = folder + "/root";
    cache = folder + "/cache";
    doc = PatternBytes(50000, 1);  // several 8192 and 32000 pieces, and a tail
    WriteFile(root + "/doc.bin", doc);
    setenv("ZAN_INTERNET_CACHE_DIR", cache.c_str(), 1);
    for (const char *name : {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "HTTP_PROXY",
                             "HTTPS_PROXY", "FTP_PROXY", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      unsetenv(name);
    }
    for (const std::string &kind : kinds) {
      if (kind == "http" && !http.Start("http", root)) return false;
      if (kind == "ftp" && !ftp.Start("ftp", root)) return false;
      if (kind == "https") {
        if (!MakeCertificate(folder, "server", "127.0.0.1")) return false;
        setenv("ZAN_INTERNET_CA_FILE", (folder + "/server.pem").c_str(), 1);
        if (!https.Start("https", root, folder + "/server.pem", folder + "/server.key")) return false;
      }
    }
    return true;
  }

  ~UrlWorld() {
    http.Stop();
    https.Stop();
    ftp.Stop();
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
  }
};

}  // namespace urltest

#endif  // ZAN_TESTS_URL_URL_SERVERS_H
