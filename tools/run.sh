#!/usr/bin/env bash
# Installs what is missing, builds, and starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
exec build/app/vorna3 "$@"
