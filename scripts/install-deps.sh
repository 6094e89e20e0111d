#!/usr/bin/env bash
# Installs, through apt-get and only when missing, the Debian packages that
# building torvek and running its tests need: the tests use the disk tools
# (mke2fs, losetup, ...) and tmux, and skip without them only outside CI.
# Waits a few minutes for another apt or dpkg to let go of its lock.
set -euo pipefail

packages=(cmake g++ make pkg-config libncurses-dev ncurses-term tmux googletest libgtest-dev
          libbenchmark-dev libjpeg-dev clang libclang-rt-dev
          dosfstools mtools fdisk e2fsprogs fuse3 libfuse3-dev util-linux mount libblkid-dev libmount-dev
          ntfs-3g btrfs-progs man-db xz-utils gddrescue dpkg-dev file
          libtsk-dev sleuthkit testdisk ddrutility exfat-fuse exfatprogs genisoimage lintian)
lock_wait_seconds=300

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "as root, run: apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive

# apt-get install waits for the dpkg lock itself (DPkg::Lock::Timeout);
# apt-get update gives up at once on the lists lock, so it is retried here.
update_package_lists() {
  local deadline=$((SECONDS + lock_wait_seconds)) out told=0
  until out=$("${sudo[@]}" apt-get update -q 2>&1); do
    if ! grep -q 'Could not get lock' <<<"$out" || [ "$SECONDS" -ge "$deadline" ]; then
      echo "$out" >&2
      return 1
    fi
    [ "$told" = 1 ] || echo "another apt or dpkg holds the package lists; waiting for it (${lock_wait_seconds} s at most)"
    told=1
    sleep 5
  done
}

update_package_lists
"${sudo[@]}" apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout="$lock_wait_seconds" \
  "${missing[@]}"
