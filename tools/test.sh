#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite, then the end-to-end stage. Exits
# non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh -DKLANGOR_WERROR=ON
(cd build && ctest --output-on-failure -j "$(nproc)" --timeout 600)
# The real program from the outside, on a private desktop of its own.
tools/ende.sh
