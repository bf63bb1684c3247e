/*
 * random_secret draws 32 bytes from getrandom, looping through short reads and EINTR, then packs
 * them six bits at a time into an unpadded URL-safe base64 text. same_secret compares two texts
 * without stopping at the first difference.
 */
#include "host/runtime/text/secret_text.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

namespace host::text {

bool random_secret(std::string& out) {
  unsigned char bytes[32];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string text;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (unsigned char b : bytes) {
    buffer = (buffer << 8) | b;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      text.push_back(alphabet[(buffer >> bits) & 63]);
    }
  }
  // 32 bytes give 256 bits, which is 42 full groups of six and 4 bits left over; these are shifted
  // left by two zero bits to make the 43rd character.
  if (bits > 0) text.push_back(alphabet[(buffer << (6 - bits)) & 63]);
  out = std::move(text);
  return true;
}

bool same_secret(std::string_view given, std::string_view secret) {
  if (secret.empty() || given.size() != secret.size()) return false;
  // Compared in full whatever differs first: the time taken tells nothing about the secret.
  unsigned char diff = 0;
  for (std::size_t i = 0; i < secret.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ secret[i]);
  return diff == 0;
}

}  // namespace host::text
