// Runs the `vntemail` program as people and scripts do, in a fresh data folder.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/capture_server.h"

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vntemail-cli-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  const std::string& dir() const { return dir_; }
  std::string data() const { return dir_ + "/data"; }
  std::string file(const std::string& name) const { return dir_ + "/" + name; }

  /// Runs `vntemail --data <data> --user marie ARGS` (ARGS as a shell fragment); its exit
  /// status, standard output in `out` and standard error in `err`.
  int vntemail(const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
    std::string command = std::string(VNTEMAIL_BINARY) + " --data '" + data() + "' --user marie " + args + " >'" +
                          file("out.txt") + "' 2>'" + file("err.txt") + "' </dev/null";
    int status = std::system(command.c_str());
    if (out) *out = read(file("out.txt"));
    if (err) *err = read(file("err.txt"));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }

 private:
  std::string dir_;
};

#ifdef VNTEMAIL_SOURCE_DIR
// The demo data folder sending to a capture SMTP server on loopback.
class CaptureCliTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    store_ = file("inbox");
    std::filesystem::create_directories(store_);
    ASSERT_EQ(server_.start(std::string(VNTEMAIL_SOURCE_DIR) + "/scripts/capture_smtp.py", store_), "");
    ASSERT_EQ(vntemail("init --demo --smtp-port " + std::to_string(server_.port()), &init_out_), 0);
  }
  /// The messages the server stored, in arrival order.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(store_, ec))
      if (e.path().extension() == ".eml") out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string store_;
  std::string init_out_;  // what `init --demo` printed
  cli::CaptureServer server_;
};
#endif
