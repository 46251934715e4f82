#!/usr/bin/env bash
# Shell checks of the SIP message layer through the sipprobe tool.
# Args: path of deravud (unused), build dir.
set -u
build=$2
probe=$build/sipprobe
src=$(cd "$(dirname "$0")/../.." && pwd)
fx=$src/tests/fixtures/rfc4475
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
expect() {  # expect NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL $1: expected [$2] got [$3]"
    fail=1
  fi
}

out=$("$probe" uri 'sip:alice@Example.COM:5070;transport=TCP;lr?Subject=hi%20there')
expect uri.host "host=example.com" "$(grep '^host=' <<<"$out")"
expect uri.header "header[Subject]=hi there" "$(grep '^header' <<<"$out")"
expect uri.text "text=sip:alice@Example.COM:5070;transport=TCP;lr?Subject=hi%20there" "$(grep '^text=' <<<"$out")"
expect uri.placeholders "text=sip:{x-pre-adr}:{x-pre-port};transport={x-pre-trans}" \
  "$("$probe" uri 'sip:{x-pre-adr}:{x-pre-port};transport={x-pre-trans}' | grep '^text=')"
expect uricmp.equal equal "$("$probe" uricmp 'sip:%61lice@atlanta.com;transport=TCP' 'sip:alice@AtLanTa.CoM;Transport=tcp')"
expect uricmp.port different "$("$probe" uricmp 'sip:bob@biloxi.com' 'sip:bob@biloxi.com:5060')"

out=$("$probe" addr '"Bob \"B\"" <sip:bob@example.com>;tag=12;x=y')
expect addr.display 'addr.display=Bob "B"' "$(grep '^addr.display=' <<<"$out")"
expect addr.unchanged 'text="Bob \"B\"" <sip:bob@example.com>;tag=12;x=y' "$(grep '^text=' <<<"$out")"
expect addr.set_tag 'text="Bob \"B\"" <sip:bob@example.com>;x=y;tag=99' \
  "$("$probe" addr '"Bob \"B\"" <sip:bob@example.com>;tag=12;x=y' --tag 99 | grep '^text=')"
expect addr.first 'addr.uri=sip:a@b' "$("$probe" addr '<sip:a@b>, <sip:c@d>' | grep '^addr.uri=')"

# Valid torture messages parse, and parse the same after a round trip.
for name in wsinv intmeth esc01 escnull esc02 lwsdisp longreq dblreq semiuri transports mpart01 unreason noreason; do
  "$probe" parse "$fx/$name.sip" >"$tmp/a.txt"
  expect "$name.rc" 0 "$?"
  "$probe" roundtrip "$fx/$name.sip" >"$tmp/rt.sip"
  "$probe" parse "$tmp/rt.sip" >"$tmp/b.txt"
  cmp -s "$tmp/a.txt" "$tmp/b.txt"
  expect "$name.roundtrip" 0 "$?"
done
expect intmeth.method "method=!interesting-Method0123456789_*+\`.%indeed'~" \
  "$("$probe" parse "$fx/intmeth.sip" | grep -a '^method=')"
expect noreason.reason "reason=" "$("$probe" parse "$fx/noreason.sip" | grep '^reason=')"
expect mpart01.parts 2 "$("$probe" parse "$fx/mpart01.sip" | grep -c '^body\[.\]\.type=')"

# Invalid ones give "error: ..." and exit code 2; none crashes or hangs.
for name in badinv01 clerr ncl scalar02 scalarlg quotbal ltgtruri lwsruri regbadct baddn badvers mismatch01 mismatch02 bigcode; do
  out=$(timeout 5 "$probe" parse "$fx/$name.sip")
  rc=$?
  expect "$name.rc" 2 "$rc"
  expect "$name.text" "error:" "${out:0:6}"
done
for name in lwsstart trws escruri baddate badaspec; do
  timeout 5 "$probe" parse "$fx/$name.sip" >/dev/null
  expect "$name.lenient" 0 "$?"
done
# SDP: the local offer prints back byte-exact; crypto lines follow the flag.
sdpfx=$src/tests/fixtures/sdp
"$probe" sdp "$sdpfx/offer.sdp" >"$tmp/offer.sdp"
cmp -s "$sdpfx/offer.sdp" "$tmp/offer.sdp"
expect sdp.offer 0 "$?"
expect sdp.crypto.off 0 "$("$probe" sdp "$sdpfx/offer_srtp.sdp" | grep -c '^a=crypto')"
expect sdp.crypto.on 1 "$("$probe" sdp "$sdpfx/offer_srtp.sdp" --crypto | grep -c '^a=crypto')"
expect sdp.direction "sdp.direction=sendonly" "$("$probe" sdp "$sdpfx/rfc4317_hold.sdp" --dump | grep '^sdp.direction=')"
expect sdp.crlf 0 "$("$probe" sdp "$sdpfx/rfc4566.sdp" | grep -c -v $'\r$')"
exit $fail
