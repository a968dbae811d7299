// A tiny HTTP/1.0 server on 127.0.0.1 for tests: fixed answers per path,
// one connection at a time, and a record of the paths asked for.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vemra::test {

// Handles connections one by one on a background thread: it reads until the blank line that ends
// the headers, takes the request target between the first two spaces, records it and writes the
// stored answer or a 404.
class LoopbackHttp {
 public:
  struct Answer {
    int status = 200;
    std::string body;
  };

  // The address keeps port 0, so the system picks a free port, and getsockname reads back which
  // one.
  LoopbackHttp() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  ~LoopbackHttp() {
    // Shutting the socket down makes the blocked accept return, so serve sees stopping_ and the
    // join can finish.
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  // May be called while requests are being served; the mutex is shared with the serving thread.
  void set(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
  }

  // Returns a copy, taken under the lock.
  std::vector<std::string> requested() {
    std::lock_guard lock(mutex_);
    return requested_;
  }

 private:
  void serve() {
    while (!stopping_) {
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      // Failed accepts are retried until stopping_ is set, which also covers the failures caused
      // by shutdown.
      if (client < 0) continue;
      std::string request;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::read(client, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
      }
      const auto first_space = request.find(' ');
      const auto second_space = request.find(' ', first_space + 1);
      // For "GET /a HTTP/1.0" the path is "/a"; a request with no space records an empty path.
      const std::string path = first_space == std::string::npos ? "" : request.substr(first_space + 1, second_space - first_space - 1);
      Answer answer{404, "not found"};
      {
        std::lock_guard lock(mutex_);
        requested_.push_back(path);
        if (auto it = answers_.find(path); it != answers_.end()) answer = it->second;
      }
      std::string head = "HTTP/1.0 " + std::to_string(answer.status) + " X\r\n";
      // A 204 answer gets no Content-Length and no body.
      if (answer.status != 204) head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
      head += "Connection: close\r\n\r\n";
      const std::string out = head + (answer.status == 204 ? "" : answer.body);
      // Repeats the write until all bytes are sent, since a single write may send only part of
      // them.
      for (std::size_t done = 0; done < out.size();) {
        const ssize_t n = ::write(client, out.data() + done, out.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      ::close(client);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<std::string> requested_;
  std::thread thread_;
};

}  // namespace vemra::test
