#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git
  libsqlite3-dev libcurl4-openssl-dev libgmime-3.0-dev
  libcli11-dev libfmt-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-aiosmtpd openssl
  # E-invoices: Ghostscript makes the PDF/A-3, libqpdf embeds the invoice's XML built with
  # libxml2, OpenSSL hashes the file for the platform; qpdf lets the test platform read it back.
  ghostscript qpdf libqpdf-dev libxml2-dev libssl-dev
  # The real IMAP server the tests start on loopback for the copy in the "Sent" folder.
  dovecot-imapd
  # The web front-end: cpp-httplib serves `vntemail ui`; its browser tests drive Debian's
  # headless Chromium through chromedriver from Python's selenium (nothing is downloaded at test time).
  libcpp-httplib-dev chromium chromium-driver python3-selenium
  # Tests only: the official e-invoice rule sets run by Saxon-HE on Java (tests/efacture/RulesRunner.java),
  # the XSDs by xmllint, and the loopback platform checks requests against the OpenAPI files with jsonschema.
  libsaxonhe-java default-jre-headless libxml2-utils python3-jsonschema python3-yaml
)
# The test command's second stage: clang with its sanitizer and libFuzzer runtimes.
if [ "${1:-}" = "--sanitize" ]; then
  packages+=(clang libclang-rt-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: every package is already installed"
  exit 0
fi
echo "install-deps: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
