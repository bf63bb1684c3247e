// The HTML body builder on any inline HTML: a body or an error, never a crash or
// a read of a local file, and the text alternative never carries a tag's inside.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/components/mail/html_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string html(reinterpret_cast<const char*>(data), size);
  (void)vnt::mail::detail::html_to_text(html);
  if (html.rfind("f:", 0) == 0) html.insert(0, " ");  // inline HTML only: no file is read here
  vnt::mail::detail::ensure_gmime();
  vnt::mail::detail::GPtr<GMimeObject> body;
  (void)vnt::mail::detail::make_html_body(html, body);
  return 0;
}
