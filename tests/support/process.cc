// A child process that runs beside a test: output collected as it comes,
// waiting for a line, signals and reaping.
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace cli {

// The child reads from /dev/null, so it meets end of file at once; options.input and
// options.timeout_seconds have no effect here.
Process::Process(const std::vector<std::string> &argv, const Options &options) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe failed");
  int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_ = start_child(argv, options, devnull, out[1], err[1]);
  close(devnull);
  close(out[1]);
  close(err[1]);
  out_fd_ = out[0];
  err_fd_ = err[0];
  // drain reads until nothing is left, which would block on an ordinary descriptor.
  fcntl(out_fd_, F_SETFL, O_NONBLOCK);
  fcntl(err_fd_, F_SETFL, O_NONBLOCK);
}

Process::~Process() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

// Waits once, for up to timeout_ms, then takes everything available from the ready pipes. A pipe
// that has ended is closed and its descriptor set to -1, which the other methods read as "no more
// output".
void Process::drain(int timeout_ms) {
  struct pollfd fds[2];
  int n = 0;
  if (out_fd_ >= 0) fds[n++] = {out_fd_, POLLIN, 0};
  if (err_fd_ >= 0) fds[n++] = {err_fd_, POLLIN, 0};
  if (n == 0) return;
  if (poll(fds, n, timeout_ms) <= 0) return;
  for (int i = 0; i < n; ++i) {
    if (!fds[i].revents) continue;
    bool is_out = fds[i].fd == out_fd_;
    char buf[65536];
    ssize_t r;
    while ((r = read(fds[i].fd, buf, sizeof buf)) > 0)
      (is_out ? out_ : err_).append(buf, static_cast<size_t>(r));
    // EAGAIN only means that the pipe is empty for now, so it stays open.
    if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR)) {
      close(fds[i].fd);
      (is_out ? out_fd_ : err_fd_) = -1;
    }
  }
}

// Searches all output collected since the start, so text that came earlier matches at once, and
// text split over two reads is still found.
bool Process::wait_for_output(const std::string &text, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (out_.find(text) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return false;
    // With both pipes closed nothing more can arrive, so there is no point in using up the time.
    if (out_fd_ < 0 && err_fd_ < 0) return false;
    drain(static_cast<int>(left < 100 ? left : 100));
  }
  return true;
}

const std::string &Process::out() {
  drain(0);
  return out_;
}

const std::string &Process::err() {
  drain(0);
  return err_;
}

void Process::send_signal(int signum) {
  if (pid_ > 0) kill(pid_, signum);
}

// The first successful call stores the status for later ones. After a timeout status_ is still -1,
// so later calls return -1 too.
int Process::wait(int timeout_ms) {
  if (pid_ <= 0) return status_;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    int status;
    // WNOHANG lets the loop keep draining between checks; a child blocked on a full pipe could
    // otherwise never reach its exit.
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      // A grandchild may keep the pipes open: read what is there, no more.
      for (int i = 0; i < 20 && (out_fd_ >= 0 || err_fd_ >= 0); ++i) drain(50);
      return status_;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return -1;
    }
    drain(20);
  }
}

}  // namespace cli
