#!/bin/sh
# require.sh NEED... where each NEED is CHECK=PACKAGE: a command name or an
# absolute path that must exist, or "-" to ask dpkg whether the package
# itself is installed, and the Debian package that provides it; or
# locale:NAME, a NAME.UTF-8 locale that must exist (made with localedef
# from the locales package).
# Installs what is missing when run as root; otherwise prints the command
# that would, and fails.
missing=
locales=
for need in "$@"; do
  check=${need%%=*}
  package=${need#*=}
  case $check in
    locale:*)
      name=${check#locale:}
      locale -a 2>/dev/null | grep -qix "$name.utf-\{0,1\}8" && continue
      locales="$locales $name"
      package=locales
      [ -d /usr/share/i18n/locales ] && continue ;;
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
[ -z "$missing$locales" ] && exit 0

command=
[ -n "$missing" ] && command="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends$missing"
for name in $locales; do
  command="$command${command:+ && }localedef -i $name -c -f UTF-8 $name.UTF-8"
done
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing:$missing$locales"
  sh -c "$command" || exit 1
else
  echo "Missing:$missing$locales" >&2
  echo "Run as root, then try again:" >&2
  echo "  sudo sh -c '$command'" >&2
  exit 1
fi
