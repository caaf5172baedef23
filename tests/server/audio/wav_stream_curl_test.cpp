// A WAV file served through a connection's send_wav and output refill
// reaches curl with exactly Content-Length bytes of 8 kHz 16-bit PCM, the
// samples sox decodes from the stored GSM file; a stored file shorter than
// its data chunk claims ends the connection, and curl sees a partial body.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>

#include "foundation/tcp_socket.h"
#include "server/audio/wav_stream.h"
#include "tests/server/audio/wav_files.h"
#include "tests/support/sipp_peer.h"
#include "web/http_connection_standin.h"

extern char** environ;

using namespace wav_files;

namespace {

bool wait_readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) == 1;
}

struct curl_result {
  int status = -1;
  std::string headers, body;
  bool closed_by_server = false;
};

// Serves one GET on a loopback port with the file at path and lets curl
// fetch it; every wait is bounded.
curl_result fetch_with_curl(const temp_dir& dir, const std::string& path) {
  curl_result r;
  const int port = sipp_peer::free_port(SOCK_STREAM);
  tcp_listener listener;
  if (!listener.listen(port, str("127.0.0.1"))) return r;
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/audio.wav";
  const std::string head_file = dir.path() + "/head.txt", body_file = dir.path() + "/body.wav";
  std::vector<std::string> args = {"curl", "-s", "--max-time", "30", "-D", head_file, "-o", body_file, url};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return r;

  http_request c;
  if (wait_readable(listener.fd(), 20000)) {
    c.socket = tcp_socket::accept(listener);
    str request;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (request.find(str("\r\n\r\n")) < 0 && std::chrono::steady_clock::now() < deadline)
      if (wait_readable(c.socket.fd(), 1000)) request += c.socket.receive();
    wav_stream_open(c.wav, to_str(path));
    if (c.wav.is_open()) {
      send_wav(c);
      while (std::chrono::steady_clock::now() < deadline) {
        if (c.socket.has_output()) {
          pollfd p{c.socket.fd(), POLLOUT, 0};
          if (poll(&p, 1, 1000) == 1) c.socket.send(str());
        } else if (!refill_output(c)) {
          break;
        }
      }
      r.closed_by_server = c.close_after_response;
    }
    c.socket.close();
  }
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  r.headers = file_text(head_file);
  r.body = file_text(body_file);
  return r;
}

std::string header_value(const std::string& headers, const std::string& name) {
  for (const std::string& line : lines_of(headers))
    if (line.size() > name.size() + 1 && strncasecmp(line.c_str(), (name + ":").c_str(), name.size() + 1) == 0)
      return line.substr(name.size() + 2);
  return std::string();
}

}  // namespace

TEST(wav_stream_curl, GsmFileArrivesAsPcmOfItsContentLength) {
  if (!python_peer::on_path("curl") || !python_peer::on_path("sox")) GTEST_SKIP() << "curl or sox missing";
  temp_dir dir("wav_curl");
  const std::string path = dir.path() + "/stored.wav";
  ASSERT_TRUE(sox_make(path, "-e gsm-full-rate", 8000, 1, 3.0));
  const std::string expected = sox_decode(dir.path(), path);
  const curl_result r = fetch_with_curl(dir, path);
  ASSERT_EQ(r.status, 0) << r.headers;
  EXPECT_EQ(header_value(r.headers, "Content-Type"), "audio/wav");
  EXPECT_EQ(header_value(r.headers, "Content-Length"), std::to_string(r.body.size()));
  ASSERT_EQ(r.body.size(), 44 + expected.size());
  EXPECT_EQ(r.body.substr(0, 44), text(wav_header_sized(audio_format_pcm, expected.size())));
  EXPECT_TRUE(r.body.substr(44) == expected);
  // sox reads the body as the 8 kHz 16-bit mono PCM it is.
  EXPECT_TRUE(sox_decode(dir.path(), dir.path() + "/body.wav") == expected);
  EXPECT_FALSE(r.closed_by_server);
}

TEST(wav_stream_curl, ShortFileEndsTheConnection) {
  if (!python_peer::on_path("curl")) GTEST_SKIP() << "curl missing";
  temp_dir dir("wav_curl_short");
  const std::string path = dir.path() + "/stored.wav";
  std::string file = wav(7, 1, 8000, std::string(40000, '\x55'));
  file.resize(file.size() - 30000);
  ASSERT_TRUE(write_file_text(path, file));
  const curl_result r = fetch_with_curl(dir, path);
  EXPECT_TRUE(r.closed_by_server);
  EXPECT_EQ(r.status, 18);  // curl: partial file
  EXPECT_EQ(header_value(r.headers, "Content-Length"), "80044");
  EXPECT_LT(r.body.size(), 80044u);
}
