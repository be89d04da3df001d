#!/bin/sh
# require.sh NEED... where each NEED is CHECK=PACKAGE: a command name or an
# absolute path that must exist, or "-" to ask dpkg whether the package
# itself is installed, and the Debian package that provides it.
# Installs what is missing when run as root; otherwise prints the command
# that would, and fails.
missing=
for need in "$@"; do
  check=${need%%=*}
  package=${need#*=}
  case $check in
    -) dpkg-query -W -f='${Status}' "$package" 2>/dev/null |
         grep -q 'install ok installed' && continue ;;
    /*) [ -e "$check" ] && continue ;;
    *) command -v "$check" >/dev/null 2>&1 && continue ;;
  esac
  case " $missing " in
    *" $package "*) ;;
    *) missing="$missing $package" ;;
  esac
done
[ -z "$missing" ] && exit 0

command="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends$missing"
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing:$missing"
  sh -c "$command" || exit 1
else
  echo "Missing:$missing" >&2
  echo "Run as root, then try again:" >&2
  echo "  sudo sh -c '$command'" >&2
  exit 1
fi
