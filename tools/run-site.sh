#!/usr/bin/env bash
# Builds the demonstration site and starts it: bash tools/run-site.sh [port:gui:sid:front]
# Installs what is missing first; the arguments go to FormcastSite unchanged.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target FormcastSite
exec build/site/FormcastSite "$@"
