/*
 * Checks how an image name is turned into a local file: by download for http and https, by a test
 * against the allowed roots for local names. Where real transfers matter, a small loopback server
 * answers from a fixed route table on its own thread; where just the choice of names matters, a
 * fake fetcher stands in. A name that cannot be fetched comes back unchanged, or empty once roots
 * are set and refuse it. The fetcher, the roots and the cache home outlast a single test, so the
 * fixture sets them afresh each time.
 */
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "imgctrl.h"
#include "imgfetch.h"
#include "imaging.h"

namespace fs = std::filesystem;

namespace {

// A one-thread HTTP server on 127.0.0.1 for the download tests. It answers
// at most kMaxConnections requests and stops after kLifetime whatever
// happens, so a stuck client cannot hold the test.
class TinyHttpServer {
 public:
  // Every line in headers must end in \r\n, because Answer puts the closing blank line straight
  // after them.
  struct Reply {
    std::string status;  // "200 OK"
    std::string headers;
    std::string body;
  };
  static constexpr int kMaxConnections = 16;
  static constexpr auto kLifetime = std::chrono::seconds(10);

  // The port in the address is left at 0, so the system picks a free one and getsockname reads it
  // back. If a step fails, the constructor returns with port_ still 0 and no thread running, which
  // a test can detect through Port().
  explicit TinyHttpServer(std::map<std::string, Reply> routes) : routes_(std::move(routes)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    // Starting the thread in the body, not in the initialiser list, means stop_ and requests_ are
    // ready for it although they are declared after thread_.
    thread_ = std::thread([this] { Serve(); });
  }
  ~TinyHttpServer() {
    // The order matters: the thread polls listener_ until it is joined, so the descriptor may be
    // closed only after that. An idle server notices stop_ within one 50 ms poll.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
  }

  std::string Url(const std::string &path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int Port() const { return port_; }
  int Requests() const { return requests_; }

 private:
  // Connections are answered one after another. Just accepted ones count towards kMaxConnections;
  // a poll that times out goes round again to look at stop_ and the deadline.
  void Serve() {
    const auto end = std::chrono::steady_clock::now() + kLifetime;
    for (int served = 0; served < kMaxConnections && !stop_ &&
                         std::chrono::steady_clock::now() < end;) {
      pollfd waiting{listener_, POLLIN, 0};
      if (::poll(&waiting, 1, 50) <= 0) continue;
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      ++served;
      Answer(client);
      ::close(client);
    }
  }

  void Answer(int client) {
    std::string request;
    char buffer[1024];
    // A request may arrive in pieces, so reading goes on until the blank line that ends its
    // headers, or until 16384 bytes. A client that is silent for 2 seconds or hangs up gets no
    // answer and is not counted.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
      pollfd readable{client, POLLIN, 0};
      if (::poll(&readable, 1, 2000) <= 0) return;
      const ssize_t got = ::read(client, buffer, sizeof buffer);
      if (got <= 0) return;
      request.append(buffer, static_cast<size_t>(got));
    }
    // Counted before the route is looked up, so requests answered with 404 are included.
    ++requests_;
    std::istringstream line(request);
    std::string method, path;
    // For "GET /a.bmp HTTP/1.1" this yields the method GET and the path /a.bmp. The path alone
    // selects the reply.
    line >> method >> path;
    auto route = routes_.find(path);
    const Reply reply = route != routes_.end() ? route->second : Reply{"404 Not Found", "", "no"};
    // Each connection carries one request, which Connection: close announces; Content-Length tells
    // the client where the body ends.
    const std::string response = "HTTP/1.1 " + reply.status + "\r\nContent-Length: " +
                                 std::to_string(reply.body.size()) +
                                 "\r\nConnection: close\r\n" + reply.headers + "\r\n" + reply.body;
    // send may take just part of the data, so the loop continues from what was accepted.
    // MSG_NOSIGNAL turns a client that has already hung up into an error return instead of a
    // SIGPIPE that would end the test program.
    for (size_t sent = 0; sent < response.size();) {
      const ssize_t wrote = ::send(client, response.data() + sent, response.size() - sent,
                                   MSG_NOSIGNAL);
      if (wrote <= 0) return;
      sent += static_cast<size_t>(wrote);
    }
  }

  std::map<std::string, Reply> routes_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  // Both are atomic because the test's thread and the server's thread use them at the same time.
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
};

// A port nothing listens on: bound, never listened to, then closed.
int ClosedPort() {
  // The system chooses the port, and it has to be read back before the socket is closed. A
  // connection to it is then refused at once instead of running into a timeout.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr *>(&address), length);
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Read in binary so that image bytes compare exactly. A file that cannot be opened gives an empty
// string.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Records what it is asked to fetch; answers with a set file or fails.
class FakeFetcher : public IQvImgFetcher {
 public:
  // The URL is recorded before the outcome is decided, so failed fetches appear in asked too. An
  // empty result means failure.
  bool Fetch(const std::string &url, std::string *localFile) override {
    asked.push_back(url);
    if (result.empty()) return false;
    *localFile = result;
    return true;
  }
  // Lets the fetched file through the check of the allowed roots although it lies outside them.
  bool Owns(const std::string &path) const override { return path == result; }
  std::string result;
  std::vector<std::string> asked;
};

class FetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/imgfetchXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Downloads land in this test's own cache home.
    ASSERT_EQ(::setenv("XDG_CACHE_HOME", (dir_ + "/cache").c_str(), 1), 0);
    cacheFolder_ = dir_ + "/cache/qvimg";
    // With no fetcher set, downloads go through the built-in one, which the server tests rely on.
    // An empty list of roots lifts the limit on local names.
    imgSetFetcher(nullptr);
    imgSetAllowedRoots({});
  }
  void TearDown() override {
    imgSetFetcher(nullptr);
    imgSetAllowedRoots({});
    fs::remove_all(dir_);
  }

  // A small BMP's bytes, made with the kit.
  std::string ImageBytes(int width, int height) {
    kitBitmap bitmap;
    EXPECT_EQ(kitBitmapCreate(&bitmap, width, height, 24, KIT_ORDER_BGR, KIT_ROWS_BOTTOM_UP),
              KIT_SUCCESS);
    // Rows are stepped by bytesPerRow, as a row may be longer than its 3 * width pixel bytes.
    // Values wrap at 256: byte 89 of row 0 is 623 - 512 = 111.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < 3 * width; ++x) bitmap.data[y * bitmap.bytesPerRow + x] = x * 7 + y;
    const std::string path = dir_ + "/source.bmp";
    EXPECT_EQ(kitFileSave(path.c_str(), &bitmap, KIT_FORMAT_BMP, 24, 0), KIT_SUCCESS);
    kitBitmapFree(&bitmap);
    const std::string bytes = ReadFile(path);
    // With the source file gone, a test can get at these pixels just through what the server
    // sends.
    fs::remove(path);
    return bytes;
  }

  std::vector<std::string> CacheEntries() const {
    std::vector<std::string> names;
    std::error_code error;
    // The error code keeps a missing folder from throwing; the list is then empty, which suits
    // tests where no folder need have been made.
    for (const auto &entry : fs::directory_iterator(cacheFolder_, error))
      names.push_back(entry.path().filename().string());
    return names;
  }

  std::string dir_, cacheFolder_;
};

TEST_F(FetchTest, DownloadFromALocalServerGivesAPrivateLocalFile) {
  const std::string image = ImageBytes(30, 20);
  TinyHttpServer server({{"/pics/room.bmp", {"200 OK", "", image}},
                         {"/moved", {"302 Found", "Location: /pics/room.bmp\r\n", ""}}});
  ASSERT_NE(server.Port(), 0);

  const std::string local = imgResolveLocalFile(server.Url("/pics/room.bmp"));
  EXPECT_EQ(fs::path(local).parent_path(), fs::path(cacheFolder_));
  EXPECT_EQ(fs::path(local).extension(), ".bmp");
  EXPECT_EQ(ReadFile(local), image);
  struct stat status;
  // lstat looks at the entry itself, so a symbolic link in place of the folder or the file would
  // fail the type checks.
  ASSERT_EQ(::lstat(cacheFolder_.c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  ASSERT_EQ(::lstat(local.c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_mode & 077, 0u);

  // The same URL keeps its file; a redirect within http is followed.
  EXPECT_EQ(imgResolveLocalFile(server.Url("/pics/room.bmp")), local);
  EXPECT_EQ(ReadFile(imgResolveLocalFile(server.Url("/moved"))), image);
  // Two files for three calls: the repeated URL added none, while /moved has an entry of its own
  // although it leads to the same picture.
  EXPECT_EQ(CacheEntries().size(), 2u) << "no partial downloads are left";
}

// The size cache is made beside the local copy of the download, so it lands in the per-user folder
// too. Fitting 30 x 20 into 15 x 15 gives a width of 15.
TEST_F(FetchTest, DownloadedImageIsShownAndSizeCachedOnlyInThePerUserFolder) {
  TinyHttpServer server({{"/a.bmp", {"200 OK", "", ImageBytes(30, 20)}}});
  QvImgCtrl control;
  EXPECT_EQ(control.LoadAtSize(server.Url("/a.bmp"), 15, 15), 0);
  EXPECT_EQ(fs::path(control.LocalFile()).parent_path(), fs::path(cacheFolder_));
  ASSERT_NE(control.Holder(), nullptr);
  ASSERT_NE(control.Holder()->Sized(), nullptr);
  EXPECT_EQ(control.Holder()->Sized()->width, 15);
  EXPECT_TRUE(fs::is_directory(cacheFolder_ + "/.kiv_img_cache"));
  EXPECT_FALSE(fs::exists(dir_ + "/.kiv_img_cache"));
}

TEST_F(FetchTest, RefusedSchemesAndFailedDownloadsLeaveTheName) {
  TinyHttpServer server({{"/escape", {"302 Found", "Location: file:///etc/passwd\r\n", ""}},
                         {"/ftp", {"302 Found", "Location: ftp://127.0.0.1/a.bmp\r\n", ""}},
                         {"/broken", {"500 Internal Server Error", "", "oops"}}});
  const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/a.bmp";
  // No roots are set here, so a failed name comes back as it was. The first one uses the running
  // server's port, where an attempt to connect would find a listener.
  const std::string names[] = {
      "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/a.bmp",
      "file:///etc/hostname",
      "gopher://127.0.0.1/a.bmp",
      "httpx://127.0.0.1/a.bmp",
      server.Url("/missing.bmp"),  // 404
      server.Url("/broken"),       // 500
      server.Url("/escape"),       // redirect to file:
      server.Url("/ftp"),          // redirect to ftp:
      closed,                      // connection refused
  };
  for (const std::string &name : names) {
    EXPECT_EQ(imgResolveLocalFile(name), name) << name;
  }
  // Each leftover is reported by name, so a failure shows which partial download stayed behind.
  for (const std::string &entry : CacheEntries()) ADD_FAILURE() << "left in the cache: " << entry;
}

TEST_F(FetchTest, CacheFolderPlantedAsASymbolicLinkIsNotFollowed) {
  TinyHttpServer server({{"/a.bmp", {"200 OK", "", "BMdata"}}});
  fs::create_directories(dir_ + "/cache");
  fs::create_directories(dir_ + "/elsewhere");
  // The link must be in place before the first download, which would otherwise create a real
  // folder under that name.
  fs::create_directory_symlink(dir_ + "/elsewhere", cacheFolder_);

  const std::string url = server.Url("/a.bmp");
  EXPECT_EQ(imgResolveLocalFile(url), url);
  EXPECT_TRUE(fs::is_empty(dir_ + "/elsewhere"));
  // Zero requests show that the folder is checked before any connection is made, not just before
  // the file is written.
  EXPECT_EQ(server.Requests(), 0) << "nothing is fetched without a usable folder";
}

TEST_F(FetchTest, OpenCacheFolderIsMadePrivateAgain) {
  TinyHttpServer server({{"/a.bmp", {"200 OK", "", "BMdata"}}});
  fs::create_directories(cacheFolder_);
  ::chmod(cacheFolder_.c_str(), 0777);
  // A result other than the URL means the download went through: the open folder is repaired, not
  // refused. The body need not be a real image, since resolving does not decode it.
  EXPECT_NE(imgResolveLocalFile(server.Url("/a.bmp")), server.Url("/a.bmp"));
  struct stat status;
  ASSERT_EQ(::stat(cacheFolder_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// The scheme is matched without regard to case, yet the fetcher receives the name exactly as
// given. Other schemes and plain paths pass through unchanged, as no roots are set.
TEST_F(FetchTest, OnlyHttpAndHttpsNamesReachTheFetcher) {
  FakeFetcher fetcher;
  fetcher.result = dir_ + "/fetched.bmp";
  imgSetFetcher(&fetcher);
  struct Case {
    std::string name;
    std::string expected;
  } cases[] = {
      {"http://host/a.bmp", fetcher.result},
      {"HTTPS://host/a.bmp", fetcher.result},
      {"ftp://host/a.bmp", "ftp://host/a.bmp"},
      {"file:///a.bmp", "file:///a.bmp"},
      {"/images/a.bmp", "/images/a.bmp"},
      {"images\\a.bmp", "images\\a.bmp"},
  };
  for (const Case &c : cases) EXPECT_EQ(imgResolveLocalFile(c.name), c.expected) << c.name;
  EXPECT_EQ(fetcher.asked, (std::vector<std::string>{"http://host/a.bmp", "HTTPS://host/a.bmp"}));
}

TEST_F(FetchTest, LocalNamesOnlyUnderTheAllowedRoots) {
  fs::create_directories(dir_ + "/allowed/sub");
  fs::create_directories(dir_ + "/other");
  fs::create_directory_symlink(dir_ + "/other", dir_ + "/allowed/link");
  FakeFetcher fetcher;
  fetcher.result = dir_ + "/downloads/u.bmp";
  imgSetFetcher(&fetcher);
  // The second root ends in a slash and does not exist on disk; names below it must be accepted
  // all the same.
  imgSetAllowedRoots({dir_ + "/allowed", dir_ + "/second/"});
  struct Case {
    std::string name;
    bool allowed;
  } cases[] = {
      {dir_ + "/allowed/a.bmp", true},
      {dir_ + "/allowed/sub/new.bmp", true},  // need not exist yet
      {dir_ + "/allowed", true},
      {dir_ + "/second/b.bmp", true},
      {dir_ + "/other/a.bmp", false},
      {dir_ + "/allowedx/a.bmp", false},  // a longer name, not a folder below
      {dir_ + "/allowed/../other/a.bmp", false},
      {dir_ + "/allowed/link/a.bmp", false},  // a link that leads out
      {"relative.bmp", false},
      {"ftp://host/a.bmp", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(imgResolveLocalFile(c.name), c.allowed ? c.name : "") << c.name;

  // A download lies in the fetcher's folder, outside the roots but its own.
  EXPECT_EQ(imgResolveLocalFile("http://host/u.bmp"), fetcher.result);
  // A failed one would be read as a local name: the roots refuse it.
  fetcher.result.clear();
  // The two steps behind the empty result are the fetcher's failure, which leaves the URL itself
  // as the name, and the roots, which do not cover it. With the roots cleared below, the URL comes
  // back instead.
  EXPECT_EQ(imgResolveLocalFile("http://host/u.bmp"), "");
  imgSetAllowedRoots({});
  EXPECT_EQ(imgResolveLocalFile("http://host/u.bmp"), "http://host/u.bmp");
  EXPECT_EQ(imgResolveLocalFile(dir_ + "/other/a.bmp"), dir_ + "/other/a.bmp");
}

TEST(FetchFolder, PerUserFolderFollowsTheCacheHome) {
  struct Case {
    const char *cacheHome;  // null: unset
    const char *home;
    std::string expected;
  } cases[] = {
      {"/c", "/h", "/c/qvimg"},
      {nullptr, "/h", "/h/.cache/qvimg"},
      {"relative", "/h", "/h/.cache/qvimg"},  // only absolute cache homes count
      {"", "/h", "/h/.cache/qvimg"},
      {nullptr, nullptr, ""},
  };
  for (const Case &c : cases) {
    // Unset and empty are set up as separate states, and both must fall back on HOME. With neither
    // variable there is no folder, shown by an empty string.
    c.cacheHome ? ::setenv("XDG_CACHE_HOME", c.cacheHome, 1) : ::unsetenv("XDG_CACHE_HOME");
    c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    EXPECT_EQ(imgUserCacheFolder(), c.expected) << (c.cacheHome ? c.cacheHome : "(unset)");
  }
}

}  // namespace
