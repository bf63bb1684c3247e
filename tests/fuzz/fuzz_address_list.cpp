// The address-list parser on any text: a list of mailboxes or a refusal, and an
// accepted mailbox never holds CR, LF or NUL (it could add a header or an SMTP command).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/components/mail/address_list.h"

namespace {
bool has_control(const std::string& s) { return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string list(reinterpret_cast<const char*>(data), size);
  std::vector<vnt::mail::Mailbox> out;
  const vnt::mail::Result r = vnt::mail::parse_address_list(list, out);
  if (!r.succeeded()) {
    if (!out.empty() || r.text.empty()) std::abort();
    return 0;
  }
  for (const auto& m : out)
    if (m.address.empty() || has_control(m.address) || has_control(m.name)) std::abort();
  return 0;
}
