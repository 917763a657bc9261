#!/usr/bin/env bash
# The main job on the bundled sample: install, build, convert examples/ into out/sample/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
# The desktop program and the CLI read korvat.ini beside them; leave one that points at the sample plug-in.
if [ ! -f build/korvat.ini ]; then
    cp examples/korvat.ini build/korvat.ini
    printf '\xc6\xbe\xd6\xa4\xb2\xe5\xbc\xfe=%s\r\n' "$root/examples/k3-10.3-jinsuanpan.pls" >> build/korvat.ini
fi
mkdir -p out/sample
./build/src/cli/korvat-cli convert --settings build/korvat.ini examples/k3-sample.dbf out/sample
echo "Import file written: $root/out/sample/$(ls out/sample | head -n1)"
echo "Desktop program: $root/build/src/gui/korvat"
