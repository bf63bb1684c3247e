/*
 * Thin entry points from commands into the module: call_interface hands the parameters by
 * reference to a procedure, and count_records raises a host failure through leverException when a
 * table cannot be counted.
 */
#include "cli/module_calls.h"

#include "host/runtime/calls.h"

namespace cli {

int call_interface(host::Host& host, const std::string& procedure, std::vector<Donnee*> params) {
  EvtParamRef evt(params);
  return host::call_procedure(host, nullptr, "*", "VNTEMAIL", "INTERFACE", procedure, &evt);
}

long count_records(host::Host& host, const std::string& base, const std::string& table) {
  auto n = host.data().table(base, table).count();
  if (!n) leverException("table", n.error().message, n.error().detail);
  return static_cast<long>(*n);
}

}  // namespace cli
