#!/usr/bin/env bash
# Gives a fresh working folder two extensions, 201 and 202, in the domain
# "localhost" that the server makes at its first start (domain row 1). Each
# gets a password of 24 hexadecimal digits from the kernel's random source;
# the numbers and passwords are written to FOLDER/extensions.txt, owner-only.
# The web administrator ("admin") gets a password of its own: its MD5 digest
# goes into a new settings file (pbx.xml, pw_pass) and the password into
# extensions.txt as the line "admin PASSWORD".
# A folder that already holds settings or tables is left alone.
# Args: working folder.
set -euo pipefail
run=$1
umask 077
mkdir -p "$run"
for held in pbx.xml domains users extensions user_alias; do
  [ -e "$run/$held" ] && exit 0
done

password() { head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n'; }

add_row() {  # add_row TABLE ROW CONTENT
  mkdir -p "$run/$1"
  printf '<?xml version="1.0" encoding="utf-8"?>\n<row>%s</row>' "$3" \
    >"$run/$1/$2.xml"
  printf '%d' $(($2 + 1)) >"$run/$1/index.txt"
}

domain=1
{
  echo "# Extensions of the domain \"localhost\": register as NUMBER@ the"
  echo "# server's address, with the password beside it."
} >"$run/extensions.txt.tmp"
row=1
for number in 201 202; do
  secret=$(password)
  add_row extensions $row "<password>$secret</password>"
  add_row users $row "<alias>$row</alias><domain>$domain</domain><id>$row</id><type>extensions</type>"
  add_row user_alias $row "<display>$number</display><domain>$domain</domain><name>$number</name><user>$row</user>"
  echo "$number $secret" >>"$run/extensions.txt.tmp"
  row=$((row + 1))
done
admin_secret=$(password)
digest=$(printf '%s' "$admin_secret" | md5sum | cut -d' ' -f1)
printf '<?xml version="1.0" encoding="utf-8"?>\n<pbx-config><pw_pass>%s</pw_pass></pbx-config>\n' \
  "$digest" >"$run/pbx.xml"
echo "# The web administration: log in as admin with this password." \
  >>"$run/extensions.txt.tmp"
echo "admin $admin_secret" >>"$run/extensions.txt.tmp"
mv "$run/extensions.txt.tmp" "$run/extensions.txt"
