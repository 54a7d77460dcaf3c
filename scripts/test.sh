#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test (unit, integration, e2e);
# then cross-builds the Windows program and runs its tests under Wine.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/bootstrap.sh
cmake --preset asan
cmake --build --preset asan
ctest --preset asan --parallel "$(nproc)"

# Then the Windows program and its tests under Wine.
bash scripts/test-windows.sh
