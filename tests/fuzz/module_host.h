// One host with the module loaded and the default templates written, in a
// scratch data folder, shared by every input of a fuzz run.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "frame/host_runtime.h"
#include "host/components/install.h"
#include "host/runtime/calls.h"
#include "host/runtime/host.h"
#include "host/runtime/registry.h"
#include "host/runtime/scripted_dialogs.h"

namespace fuzz {

class ModuleHost {
 public:
  ModuleHost() {
    char pattern[] = "/tmp/vntemail-fuzz-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    folder_ = pattern;
    host::HostOptions o;
    o.data_dir = folder_;
    o.user = "fuzz";
    o.log_to_stderr = false;
    host_ = std::make_unique<host::Host>(o, &dialogs);
    host::Registry::instance().add_library("VNTEMAIL", &VNTEMAILChargement, &VNTEMAILDechargement);
    host::Registry::instance().load("VNTEMAIL");
    host::install_components(*host_);
    EvtParamRef none(std::vector<Donnee*>{});
    if (host::call_procedure(*host_, nullptr, "*", "VNTEMAIL", "INTERFACE", "INITIALISE_PARAMETRAGE", &none) != 0)
      std::abort();
  }
  ~ModuleHost() {
    host::Registry::instance().unload("VNTEMAIL");
    host_.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  /// Procedure `procedure` of VNTEMAIL `program` with parameters by reference.
  int call(const std::string& program, const std::string& procedure, std::vector<Donnee*> params) {
    EvtParamRef evt(params);
    const int code = host::call_procedure(*host_, nullptr, "*", "VNTEMAIL", program, procedure, &evt);
    dialogs.shown.clear();  // a long run must not keep every message shown
    return code;
  }

  host::ScriptedDialogs dialogs;

 private:
  std::string folder_;
  std::unique_ptr<host::Host> host_;
};

/// The shared host, made on first use and destroyed at exit.
inline ModuleHost& module_host() {
  static ModuleHost h;
  return h;
}

}  // namespace fuzz
