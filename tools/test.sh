#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh -DKLANGOR_WERROR=ON
cd build
ctest --output-on-failure -j "$(nproc)" --timeout 600
