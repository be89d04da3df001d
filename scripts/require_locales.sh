#!/bin/sh
# require_locales.sh LOCALE...: makes each LOCALE.UTF-8 (such as ru_RU)
# that the system lacks, when run as root; otherwise prints the command
# that would, and fails. Wine takes its code pages from them.
missing=
for locale in "$@"; do
  locale -a 2>/dev/null | grep -qix "$locale.utf-\{0,1\}8" ||
    missing="$missing $locale"
done
[ -z "$missing" ] && exit 0
command=
for locale in $missing; do
  command="$command${command:+ && }localedef -i $locale -c -f UTF-8 $locale.UTF-8"
done
if [ "$(id -u)" -eq 0 ]; then
  echo "Making the locales:$missing"
  sh -c "$command" || exit 1
else
  echo "Missing locales:$missing" >&2
  echo "Run as root, then try again:" >&2
  echo "  sudo sh -c '$command'" >&2
  exit 1
fi
