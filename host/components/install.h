// Installs the host's and the suite's components into a host.
#pragma once

namespace host {
class Host;

/// Every component this host provides.
void install_components(Host& host);

void install_sysascii(Host& host);
void install_sysutil(Host& host);
}  // namespace host
