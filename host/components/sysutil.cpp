// Component "SYSUTIL": the users of the host.
#include "host/components/install.h"
#include "host/runtime/calls.h"
#include "host/runtime/host.h"

namespace host {

void install_sysutil(Host& host) {
  // LECTURE_CODE (user code): the user's record in I_SYSUTIL. A user without a record
  // still gets one holding the code, so that tokens can name the user.
  host.components().add("SYSUTIL", "LECTURE_CODE", [](ComponentCall& call) {
    int code = 0;
    read_component_record(call.host, "SYSUTIL", "LECTURE_CODE", call.evt, &code);
    if (code == 1) (void)call.interface().record.set("CODE", call.text(0));
    return code;
  });
}

}  // namespace host
