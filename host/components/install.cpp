#include "host/components/install.h"

namespace host {

void install_components(Host& host) { install_sysascii(host); }

}  // namespace host
