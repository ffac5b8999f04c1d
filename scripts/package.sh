#!/usr/bin/env bash
# Builds the Debian package of Lumivane with CPack and checks what it holds: the three
# programs, the desktop entry and its icon, the control fields and the script that grants the
# capture capabilities at install.
#
#   scripts/package.sh [--build-dir DIR] [--install-test]
#
# --install-test (as root) also installs the package into a clean Debian 12 and runs the
# programs there: in the root file system at $LV_CHROOT (left untouched: the install goes to a
# throwaway layer over it), or in a local debian:12 container image. Without either it tells
# what to run to get one.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
install_test=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build="${2:?--build-dir needs a folder}"; shift 2 ;;
    --build-dir=*) build="${1#--build-dir=}"; shift ;;
    --install-test) install_test=1; shift ;;
    *) echo "usage: scripts/package.sh [--build-dir DIR] [--install-test]" >&2; exit 2 ;;
  esac
done

bash scripts/setup.sh

# The same configuration as the test command's main build, so its objects are reused.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target lumivane lumivane-cli lumivane-camsim

out="$build/package"
rm -rf "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out"
deb=$(ls "$out"/lumivane_*.deb)
echo "package: $deb ($(du -k "$deb" | cut -f1) KiB)"

problems=0
problem() { echo "FAIL: $*"; problems=$((problems + 1)); }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = lumivane ] || problem "Package is '$(field Package)'"
version=$(sed -n 's/^project(Lumivane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ "$(field Version)" = "$version" ] || problem "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || problem "Architecture is '$(field Architecture)'"
depends=$(field Depends)
# One package name a line, without version bounds.
depends_names=$(sed 's/ ([^)]*)//g; s/, */\n/g' <<<"$depends")
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6openglwidgets6 \
           libavcodec59 libavformat59 libavutil57 libswscale6 libsdl2-2.0-0 libspandsp2 \
           libpcap0.8 qt6-qpa-plugins; do
  grep -qxF "$lib" <<<"$depends_names" || problem "Depends lacks $lib: $depends"
done
grep -q libcap2-bin <<<"$(field Recommends)" || problem "Recommends lacks libcap2-bin"

contents=$(dpkg-deb -c "$deb")
for f in usr/bin/lumivane usr/bin/lumivane-cli usr/bin/lumivane-camsim; do
  grep -Eq "^-rwxr-xr-x root/root .* \./$f$" <<<"$contents" || problem "no executable $f owned by root"
done
for f in usr/share/applications/lumivane.desktop usr/share/icons/hicolor/scalable/apps/lumivane.svg; do
  grep -Eq "^-rw-r--r-- root/root .* \./$f$" <<<"$contents" || problem "no $f"
done
if grep -Ev ' \./usr/(bin|share/(applications|icons))(/|$)| \./(usr/|usr/share/)?$' <<<"$contents"; then
  problem "files outside the programs, the desktop entry and the icon (above)"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -e "$deb" "$work/control"
postinst="$work/control/postinst"
if [ -x "$postinst" ]; then
  sh -n "$postinst" || problem "postinst does not parse"
  grep -q 'setcap cap_net_raw,cap_net_admin=eip' "$postinst" || problem "postinst grants no capture capabilities"
else
  problem "no executable postinst"
fi
dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/lumivane.desktop" || problem "desktop entry is not valid"
for p in lumivane lumivane-cli lumivane-camsim; do
  file -b "$work/root/usr/bin/$p" | grep -q ', stripped' || problem "$p is not stripped"
done
"$work/root/usr/bin/lumivane-cli" --version | grep -q "$version" || problem "packaged lumivane-cli --version"
"$work/root/usr/bin/lumivane-camsim" --help >/dev/null || problem "packaged lumivane-camsim --help"

if [ "$problems" -ne 0 ]; then
  echo "package.sh: $problems problem(s) with $deb"
  exit 1
fi
echo "package.sh: $deb holds the programs, desktop entry, icon and postinst; control fields are complete"

[ "$install_test" -eq 1 ] || exit 0

# What runs inside the clean system: install with its dependencies, see the capabilities
# granted, run the programs.
inside='set -e
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends /tmp/lumivane.deb libcap2-bin >/dev/null
lumivane-cli --version
lumivane-camsim --help >/dev/null && echo "lumivane-camsim --help: ok"
QT_QPA_PLATFORM=offscreen lumivane --version
getcap /usr/bin/lumivane /usr/bin/lumivane-cli
getcap /usr/bin/lumivane-cli | grep -q cap_net_admin,cap_net_raw=eip
# The window opens and closes for an ordinary user, capabilities and all.
mkdir -p /tmp/home && chown 65534:65534 /tmp/home
setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp/home QT_QPA_PLATFORM=offscreen \
    lumivane --video software --quit-after-ms 1500 >/tmp/window.log 2>&1 || { cat /tmp/window.log; exit 1; }
echo "window for an ordinary user: ok"
echo "clean install: ok"'

if [ "$(id -u)" -ne 0 ]; then
  echo "package.sh: --install-test needs root (a chroot or a container)" >&2
  exit 2
fi
if [ -n "${LV_CHROOT:-}" ] && [ -x "$LV_CHROOT/usr/bin/apt-get" ]; then
  # A throwaway layer over the clean root: the install and its downloads vanish afterwards.
  layer="$work/layer"
  mkdir -p "$layer/upper" "$layer/work" "$layer/root"
  cp "$deb" "$work/lumivane.deb"
  unshare -m bash -euc '
    mount -t overlay overlay -o "lowerdir=$1,upperdir=$2/upper,workdir=$2/work" "$2/root"
    mount -t proc proc "$2/root/proc"
    cp /etc/resolv.conf "$2/root/etc/resolv.conf"
    cp "$3" "$2/root/tmp/lumivane.deb"
    chroot "$2/root" /bin/bash -c "$4"' _ "$LV_CHROOT" "$layer" "$work/lumivane.deb" "$inside"
elif command -v docker >/dev/null && docker image inspect debian:12 >/dev/null 2>&1; then
  docker run --rm -v "$(realpath "$deb"):/tmp/lumivane.deb:ro" debian:12 bash -c "$inside"
else
  cat <<'HOW'
package.sh: no clean Debian 12 at hand for --install-test. A maintainer makes one once and
runs the install test in a throwaway layer over it:
  apt-get install debootstrap
  debootstrap bookworm /var/tmp/bookworm-root http://deb.debian.org/debian
  LV_CHROOT=/var/tmp/bookworm-root scripts/package.sh --install-test
(or keeps a local debian:12 container image, which the script uses when no LV_CHROOT is given)
HOW
  exit 3
fi
