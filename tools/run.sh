#!/usr/bin/env bash
# Installs what is missing, builds and starts Klangor. Arguments are handed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
exec build/src/klangor "$@"
