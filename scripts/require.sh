#!/bin/sh
# require.sh NEED... where each NEED is one of:
#   CHECK=PACKAGE  a command name or an absolute path that must exist, or
#                  "-" to ask dpkg whether the package itself is installed,
#                  and the Debian package that provides it (PACKAGE:i386 for
#                  one of the i386 architecture);
#   arch:NAME      a foreign architecture that dpkg must know, for packages
#                  of it;
#   locale:NAME    a NAME.UTF-8 locale that must exist, made from the
#                  locales package and kept in /etc/locale.gen, so that a
#                  later install that makes the locales afresh keeps it;
#                  NAME.CHARSET (ru_RU.CP1251) for one of another
#                  character set.
# Installs what is missing when run as root; otherwise prints the commands
# that would, and fails. Locales are looked at after the packages are in:
# installing a package may make the locales afresh.
missing=
arches=
locales=
for need in "$@"; do
  check=${need%%=*}
  package=${need#*=}
  case $check in
    arch:*)
      name=${check#arch:}
      dpkg --print-foreign-architectures 2>/dev/null | grep -qx "$name" &&
        continue
      arches="$arches $name"
      continue ;;
    locale:*)
      locales="$locales ${check#locale:}"
      [ -x /usr/sbin/locale-gen ] && continue
      package=locales ;;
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

# The locales that are not there; with the packages still to come, all of
# them, since their install may make the locales afresh.
# A locale as /etc/locale.gen names it, and as locale -a lists it.
gen_line() {
  case $1 in
    *.*) echo "$1 ${1#*.}" ;;
    *) echo "$1.UTF-8 UTF-8" ;;
  esac
}
listed_as() {
  case $1 in
    *.*) echo "$1" | tr -d '-' | tr 'A-Z' 'a-z' ;;
    *) echo "$1.utf8" | tr 'A-Z' 'a-z' ;;
  esac
}
missing_locales() {
  for name in $locales; do
    [ -z "$missing" ] && locale -a 2>/dev/null | tr 'A-Z' 'a-z' |
      grep -qx "$(listed_as "$name")" && continue
    printf ' %s' "$name"
  done
}
absent=$(missing_locales)
[ -z "$missing$arches$absent" ] && exit 0

command=
for name in $arches; do
  command="$command${command:+ && }dpkg --add-architecture $name"
done
[ -n "$missing" ] && command="$command${command:+ && }apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends$missing"
if [ -n "$absent" ]; then
  for name in $absent; do
    line=$(gen_line "$name")
    command="$command${command:+ && }{ grep -qx '$line' /etc/locale.gen 2>/dev/null || echo '$line' >>/etc/locale.gen; }"
  done
  command="$command && locale-gen"
fi
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing:$arches$missing$absent"
  sh -c "$command" || exit 1
else
  echo "Missing:$arches$missing$absent" >&2
  echo "Run as root, then try again:" >&2
  echo "  sudo sh -c \"$command\"" >&2
  exit 1
fi
