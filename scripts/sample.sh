#!/usr/bin/env bash
# The main job on the bundled sample: install, build, convert examples/k3-sample.dbf into out/sample/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DKORVAT_BENCH=OFF

# korvat and korvat-cli read korvat.ini beside them. Leave one beside each that points at the sample
# plug-in by its full path (an existing one, maybe edited by the user, is kept).
for dir in build/src/cli build/src/gui; do
    [ -d "$dir" ] || continue
    if [ ! -f "$dir/korvat.ini" ]; then
        # The plug-in key is GBK (凭证插件); rewrite its relative value into the full path.
        LC_ALL=C sed "s|^\(\xc6\xbe\xd6\xa4\xb2\xe5\xbc\xfe=\).*\$|\1$root/examples/k3-10.3-jinsuanpan.pls\r|" \
            examples/korvat.ini > "$dir/korvat.ini"
    fi
done

mkdir -p out/sample
./build/src/cli/korvat-cli convert examples/k3-sample.dbf out/sample
echo
echo "Import file: $root/out/sample/pzdr.dat"
[ -x build/src/gui/korvat ] && echo "Desktop program: $root/build/src/gui/korvat (settings: $root/build/src/gui/korvat.ini)"
exit 0
