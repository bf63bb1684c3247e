// A `vntemail` child on a pseudo-terminal, as a person runs it: what it prints is read until
// a text appears, and answers are typed.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

class Terminal {
 public:
  explicit Terminal(const std::vector<std::string>& args) {
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      setenv("TERM", "dumb", 1);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~Terminal() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  /// Reads until `text` has been printed (true) or 20 s have passed (false).
  bool wait_for(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (seen_.find(text, from_) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return false;
      seen_.append(buf, static_cast<std::size_t>(n));
    }
    from_ = seen_.find(text, from_) + text.size();
    return true;
  }
  /// One step of a conversation: wait for `prompt`, then type `answer` when there is one.
  struct Step {
    std::string prompt;
    const char* answer = nullptr;
  };
  /// Plays the steps in turn; "" when every prompt came, else the one that did not and all seen.
  std::string converse(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      if (!wait_for(s.prompt)) return "never printed: " + s.prompt + "\n" + seen_;
      if (s.answer) type(s.answer);
    }
    return "";
  }
  void type(const std::string& line) {
    std::string l = line + "\n";
    ASSERT_EQ(write(master_, l.data(), l.size()), static_cast<ssize_t>(l.size()));
  }
  /// Exit status of the child (waits at most 20 s).
  int status() {
    for (int i = 0; i < 200; ++i) {
      char buf[4096];
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 0) > 0) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) seen_.append(buf, static_cast<std::size_t>(n));
      }
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        waited_ = true;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      }
      usleep(100 * 1000);
    }
    return -2;
  }
  const std::string& seen() const { return seen_; }
  /// Sends `sig` to the child (SIGKILL: as a crash or a kill -9 would end it).
  void send_signal(int sig) { kill(pid_, sig); }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool waited_ = false;
  std::string seen_;
  std::size_t from_ = 0;
};

