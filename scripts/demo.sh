#!/usr/bin/env bash
# The main job: set up, build, and run the signature demo. With no pad
# attached it runs against the virtual pad, which plays a recorded signature.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >/dev/null
launcher=build/tools/virtual-pad/tovarine-virtual-pad
if [ -f demo/signature.js ]; then
  demo=(node demo/signature.js)
else
  demo=(build/examples/list-pads)
fi
# Count the real pads the library sees (no preload: the machine's own udev).
if node -e "const { DeviceManager } = require('.'); const m = new DeviceManager();
  const n = m.getAttachedDevices().length; m.destroy(); process.exit(n > 0 ? 0 : 1);" 2>/dev/null; then
  echo "A pad is attached: running against it."
  exec "${demo[@]}"
fi
echo "No pad attached: running against the virtual pad."
exec "$launcher" --pads 1 -- "${demo[@]}"
