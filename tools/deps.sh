#!/bin/sh
# Installs the Debian packages in tools/debian-packages.txt that are missing.
# Uses apt-get directly as root, sudo otherwise, and prints the command when
# neither can be used.
set -eu
list="$(dirname "$0")/debian-packages.txt"
wanted=$(grep -v '^#' "$list")
# One query for all of them; packages dpkg does not know are left out of its answer.
# shellcheck disable=SC2086
installed=$(dpkg-query -W -f='${db:Status-Status} ${Package}\n' $wanted 2>/dev/null | sed -n 's/^installed //p' || true)
installed=" $(echo $installed) "
missing=""
for pkg in $wanted; do
    case "$installed" in
        *" $pkg "*) ;;
        *) missing="$missing $pkg" ;;
    esac
done
[ -z "$missing" ] && exit 0

# Another installer may hold the package lock for a while; wait for it.
cmd="apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends$missing"
if [ "$(id -u)" = 0 ]; then
    run=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    run="sudo"
else
    echo "deps: missing packages:$missing" >&2
    echo "deps: install them with: sudo apt-get update && sudo $cmd" >&2
    exit 1
fi
echo "deps: installing$missing" >&2
# No package asks anything (wireshark-common would ask whether non-root users
# may capture): through sudo too, which would drop an exported variable.
$run env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 update -qq >&2
$run env DEBIAN_FRONTEND=noninteractive $cmd >&2
