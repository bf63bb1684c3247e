// Runs the `vntemail` program as people and scripts do, in a fresh data folder.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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
