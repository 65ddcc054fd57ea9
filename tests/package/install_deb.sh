#!/usr/bin/env bash
# The Debian package as a user gets it: build it from BUILD_DIR (with the
# manual when Sphinx is there), check it with lintian, install it with dpkg,
# use what it installed from outside the tree (the command on a WAV file, the
# manual pages, the Python package, pkg-config and a CMake project built
# against /usr), then purge it and check that nothing of it is left.
#
#   install_deb.sh BUILD_DIR WORK_DIR CONSUMER_DIR VERSION
#
# Needs root, and a system where tarvolin is not installed already; exits 77
# (a skip) otherwise.
set -euo pipefail
build=$1 work=$2 consumer=$3 version=$4

if [ "$(id -u)" != 0 ]; then
    echo "skipped: installing a package needs root"
    exit 77
fi
if dpkg-query -W -f='${Status}' tarvolin 2>/dev/null | grep -q "installed"; then
    echo "skipped: a tarvolin package is installed already, and this test would purge it"
    exit 77
fi

rm -rf "$work" && mkdir -p "$work"
if /usr/bin/python3 -c "import sphinx, myst_parser, numpydoc" 2>/dev/null; then
    cmake --build "$build" --target docs
    manual=yes
else
    manual=no
fi
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" > "$work/cpack.log"
deb=$(echo "$work"/package/tarvolin_"$version"_*.deb)
test -f "$deb" || { echo "no tarvolin_${version}_*.deb"; exit 1; }
if command -v lintian > /dev/null; then
    lintian --fail-on error "$deb"
fi

# Which of the package's paths the system has before: after the purge it must
# have those and no other.
existing() {
    dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^$' |
        while read -r path; do [ ! -e "$path" ] || echo "$path"; done
}
existing > "$work/before"

# From here on the package is installed: purge it whatever happens.
purge() { dpkg --purge tarvolin > "$work/purge.log"; }
trap purge EXIT
dpkg -i "$deb" > "$work/install.log"

cd "$work"
check() {  # check WHAT EXPECTED ACTUAL
    if [ "$2" != "$3" ]; then
        echo "$1: expected \"$2\", got \"$3\""
        exit 1
    fi
}
check "tarvolin --version" "tarvolin $version" "$(tarvolin --version)"
check "the command's path" /usr/bin/tarvolin "$(command -v tarvolin)"
check "pkg-config --modversion tarvolin" "$version" "$(env -u PKG_CONFIG_PATH pkg-config --modversion tarvolin)"
check "pkg-config's plug-in" /usr/lib/libtarvolin.so "$(realpath "$(pkg-config --variable=plugin tarvolin)")"
# The pages and the manual are in the package; a system whose dpkg leaves out
# /usr/share/man or /usr/share/doc (a slim container's) does not install them.
contents=$(dpkg-deb --fsys-tarfile "$deb" | tar -t)
for path in usr/share/man/man1/tarvolin-filter.1.gz usr/share/doc/tarvolin/copyright \
            $([ $manual = no ] || echo usr/share/doc/tarvolin/html/python-api.html); do
    grep -qx "./$path" <<< "$contents" || { echo "the package holds no /$path"; exit 1; }
done
if command -v man > /dev/null && [ -e /usr/share/man/man1/tarvolin-filter.1.gz ]; then
    check "the manual page of filter" /usr/share/man/man1/tarvolin-filter.1.gz \
        "$(man -w tarvolin-filter)"
fi

# A WAV file through the installed command and its installed plug-in.
/usr/bin/python3 - <<'PYTHON'
import struct, wave
with wave.open("in.wav", "wb") as file:
    file.setnchannels(1)
    file.setsampwidth(2)
    file.setframerate(8000)
    file.writeframes(struct.pack("<4h", 16384, 0, -8192, 0))
PYTHON
tarvolin filter -k 0.5,-0.25 -x in.wav --multiplicand q15 --product q31 --sum q31 -q \
    --format wav -o out > filter.log
test -f out/y.wav && test -f out/report.json

# The system Python finds the package and its extension under /usr alone.
env -u PYTHONPATH /usr/bin/python3 -c "
import tarvolin
assert tarvolin.__version__ == '$version', tarvolin.__version__
assert tarvolin._core.__file__.startswith('/usr/lib/python3/dist-packages/'), tarvolin._core.__file__
run = tarvolin.lattice([0.5], [1.0, 0.0, 0.0], product='q15')
assert list(run.y) == [1.0, 0.5, 0.0], run.y
"

# Someone else's CMake project against /usr.
env -u CMAKE_PREFIX_PATH cmake -S "$consumer" -B consumer -DEXPECTED_VERSION="$version" > consumer.log
cmake --build consumer >> consumer.log
./consumer/consumer

trap - EXIT
purge
if dpkg-query -W -f='${Status}' tarvolin 2>/dev/null | grep -q "installed"; then
    echo "tarvolin is still installed after dpkg --purge"
    exit 1
fi
existing > "$work/after"
left=0
if ! diff "$work/before" "$work/after" > "$work/left"; then
    echo "left after purging:"
    grep '^>' "$work/left"
    left=1
fi
if ldconfig -p | grep -q libtarvolin; then
    echo "the dynamic linker's cache still lists a tarvolin library"
    left=1
fi
exit $left
