#!/usr/bin/env bash
# quorlex-view's reports in real browsers: installs Debian's Chromium, Firefox ESR, groff (the
# manual's list of keys is compared with the page's) and Python, builds the native preset and
# runs the tests labelled "browser" with the browsers required, so that a missing one fails here
# instead of being skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive

apt-get install -y -q --no-install-recommends chromium firefox-esr groff-base python3 cmake ninja-build \
  g++ >/dev/null

cmake --preset default >/dev/null
cmake --build --preset default >/dev/null
QUORLEX_REQUIRE_BROWSER=1 ctest --preset default -L browser --no-tests=error
