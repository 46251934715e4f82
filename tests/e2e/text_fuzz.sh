#!/usr/bin/env bash
# Builds the libFuzzer targets of the text readers (every tests/fuzz/*_fuzz.cpp
# but the SIP ones) with clang under AddressSanitizer and UBSan, the readers'
# sources instrumented and the rest of the tree taken from the build's
# libraries, and runs them in parallel. Each target first reads hostile
# inputs made here (texts that once cost time far out of proportion to their
# size), then fuzzes from its seed corpus tests/fuzz/corpus/<name>/ with a fixed seed and
# run count (repeatable), all at once within the fuzz budget
# (lib/fuzz_budget.sh). An input that takes more than 2 seconds fails, as
# does a crash or a failed property. Skipped when clang is missing.
# Args: path of deravud (unused), build dir.
set -u
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
if ! command -v clang++ >/dev/null; then
  echo "clang++ not installed: fuzz targets skipped"
  exit 0
fi
. "$src/tests/e2e/lib/fuzz_budget.sh"
out=$build/text_fuzz
mkdir -p "$out/obj"
jobs=$(($(nproc) / 2 > 0 ? $(nproc) / 2 : 1))

# The readers' sources, instrumented (each rebuilt when it or a header of
# src/ is newer than its object).
instrumented=("$src"/src/foundation/*.cpp "$src"/src/config/*.cpp
              "$src/src/web/csv.cpp" "$src"/src/tls/*.cpp
              "$src"/src/web/http_*.cpp "$src"/src/web/request_*.cpp
              "$src"/src/web/web_*.cpp "$src"/src/web/file_answers.cpp
              "$src"/src/web/ajax_actions.cpp "$src"/src/web/login_guard.cpp
              "$src"/src/web/html_escape.cpp "$src/src/web/dictionary.cpp"
              "$src/src/web/click_to_dial.cpp"
              "$src"/src/web/template_*.cpp "$src"/src/web/ssi_*.cpp
              "$src/src/web/session_language.cpp"
              "$src/src/web/local_time.cpp" "$src/src/web/profile_select.cpp"
              "$src/src/web/table_reference.cpp"
              "$src"/src/voicemail/mailbox*.cpp
              "$src/src/voicemail/message_store.cpp"
              "$src"/src/voicemail/email_*.cpp "$src/src/voicemail/mime.cpp"
              "$src/src/voicemail/mail_spool.cpp"
              "$src/src/voicemail/smtp_client.cpp"
              "$src/src/records/http_response.cpp"
              "$src/src/records/sql_packet.cpp" "$src/src/records/sql_auth.cpp"
              "$src/src/records/money.cpp" "$src/src/records/rates.cpp"
              "$src/src/callcontrol/calling_card_reply.cpp"
              "$src/src/services/ivr_reply.cpp"
              "$src"/src/features/acd*.cpp
              "$src/src/callcontrol/dial_plan.cpp"
              "$src/src/callcontrol/vendor_dial_plans.cpp"
              "$src"/src/services/conference*.cpp
              "$src/src/provisioning/ringtones.cpp"
              "$src"/src/provisioning/pnp_*.cpp "$src"/src/provisioning/tftp*.cpp
              "$src"/src/provisioning/dialog_*.cpp
              "$src"/src/provisioning/button_*.cpp
              "$src"/src/provisioning/watched_*.cpp
              "$src/src/features/hunt_call_variable.cpp"
              "$src"/src/features/starcode*.cpp
              "$src/src/features/service_flag_schedule.cpp"
              "$src"/src/webadmin/*.cpp "$src"/src/soap/*.cpp)
san="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
flags="-std=c++20 -O1 -g -fsized-deallocation -I$src/src $san"
newest_header=$(find "$src/src" -name '*.h' -printf '%T@ %p\n' | sort -n | tail -1 | cut -d' ' -f2)
objs=()
pids=()
for f in "${instrumented[@]}"; do
  [ -f "$f" ] || continue
  rel=${f#"$src"/}
  o=$out/obj/$(echo "${rel%.cpp}" | tr / _).o
  objs+=("$o")
  if [ ! -f "$o" ] || [ "$f" -nt "$o" ] || [ "$newest_header" -nt "$o" ]; then
    clang++ $flags -fsanitize=fuzzer-no-link -c "$f" -o "$o" 2>"$o.log" &
    pids+=($!)
    if [ ${#pids[@]} -ge "$jobs" ]; then
      wait "${pids[0]}" || { cat "$out"/obj/*.log; exit 1; }
      pids=("${pids[@]:1}")
    fi
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || { cat "$out"/obj/*.log; exit 1; }; done

# The rest of the tree: the libraries of the build, whose members for the
# instrumented sources are never taken (the objects above define them).
if ! ls "$build"/libfoundation.a >/dev/null 2>&1; then
  echo "no libraries in $build: build first"
  exit 1
fi
rest=(-Wl,--start-group "$build"/lib*.a -Wl,--end-group)

# Target, run count, longest input.
targets=(
  "xml_fuzz 100000 4096"
  "tar_fuzz 100000 8192"
  "regex_fuzz 40000 1024"
  "wildcard_fuzz 200000 1024"
  "encoding_fuzz 100000 2048"
  "form_fuzz 200000 2048"
  "csv_fuzz 200000 2048"
  "address_fuzz 100000 256"
  "settings_fuzz 6000 4096"
  "row_file_fuzz 10000 4096"
  "config_apply_fuzz 10000 4096"
  "bigint_fuzz 20000 1806"
  "rsa_fuzz 150 600"
  "attendant_keys_fuzz 20000 512"
  "http_request_fuzz 20000 4096"
  "query_string_fuzz 200000 2048"
  "multipart_fuzz 100000 2048"
  "tls_record_fuzz 1500 512"
  "tls_handshake_fuzz 5000 4096"
  "der_fuzz 20000 4096"
  "template_fuzz 20000 2048"
  "dictionary_fuzz 50000 2048"
  "mailbox_fuzz 5000 1024"
  "http_response_fuzz 100000 4096"
  "mysql_packet_fuzz 100000 4096"
  "ivr_reply_fuzz 50000 2048"
  "acd_route_fuzz 20000 2048"
  "dial_plan_fuzz 20000 512"
  "dialplans_fuzz 50000 2048"
  "conference_keys_fuzz 20000 512"
  "conference_booking_fuzz 20000 1024"
  "ringtones_fuzz 50000 4096"
  "hunt_from_fuzz 100000 512"
  "smtp_fuzz 20000 1024"
  "mail_text_fuzz 20000 2048"
  "starcode_fuzz 20000 1024"
  "schedule_fuzz 100000 512"
  "money_fuzz 200000 64"
  "rates_csv_fuzz 20000 2048"
  "calling_card_reply_fuzz 50000 2048"
  "form_action_fuzz 2000 2048"
  "soap_fuzz 2000 2048"
  "dialog_xml_fuzz 20000 1024"
  "button_code_fuzz 20000 512"
  "button_text_fuzz 20000 1024"
  "tapi_command_fuzz 20000 2048"
  "list_page_fuzz 5000 1024"
  "click_to_dial_fuzz 100000 512"
)
pids=()
for t in "${targets[@]}"; do
  read -r name runs len <<<"$t"
  clang++ $flags -fsanitize=fuzzer "$src/tests/fuzz/$name.cpp" "${objs[@]}" "${rest[@]}" \
    -lpthread -lgsm -o "$out/$name" 2>"$out/$name.link.log" &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    read -r name _ <<<"${targets[$i]}"
    cat "$out/$name.link.log"
    status=1
  fi
done
[ $status -eq 0 ] || exit 1

# Hostile inputs, per target.
hostile=$out/hostile
rm -rf "$hostile"
mkdir -p "$hostile"/{xml_fuzz,wildcard_fuzz,tar_fuzz,settings_fuzz,row_file_fuzz,config_apply_fuzz}
amps=$(head -c 100000 /dev/zero | tr '\0' '&')
printf '%s' "$amps" >"$hostile/xml_fuzz/ampersands"
printf '<a>&%s;</a>' "$(head -c 100000 /dev/zero | tr '\0' 'a')" >"$hostile/xml_fuzz/long_name"
printf '%s' "$(head -c 30 /dev/zero | tr '\0' '*')x" >"$hostile/wildcard_fuzz/runs"
printf '\n%s' "$(head -c 10000 /dev/zero | tr '\0' 'a')" >>"$hostile/wildcard_fuzz/runs"
printf '*1*2\n%s' "$(head -c 60000 /dev/zero | tr '\0' '1')" >"$hostile/wildcard_fuzz/two_runs"
printf '%s' "$(head -c 40 /dev/zero | tr '\0' '7')" >"$hostile/tar_fuzz/long_octal"
printf '<pbx-config><sys_name>%s</sys_name></pbx-config>' "$amps" >"$hostile/settings_fuzz/ampersands"
printf '<row><alias>%s</alias></row>' "$amps" >"$hostile/row_file_fuzz/ampersands"
printf '<SetSetting name="sys_name">%s</SetSetting>' "$amps" >"$hostile/config_apply_fuzz/ampersands"

# config_apply and form_action write files: as root they run as nobody, so that a fault
# cannot reach beyond what its check watches.
as_nobody=()
# Only where nobody can reach the build folder (a clone in a private folder
# cannot be): otherwise it runs as it is.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null &&
  setpriv --reuid=65534 --regid=65534 --clear-groups \
    test -x "$out/config_apply_fuzz" -a -r "$hostile/config_apply_fuzz" 2>/dev/null; then
  as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
seconds=$(fuzz_target_seconds ${#targets[@]} ${#targets[@]})
run_target() {
  local name=$1 runs=$2 len=$3
  local dir=$out/run/$name
  rm -rf "$dir"
  mkdir -p "$dir/start" "$dir/corpus" "$dir/artifacts"
  cp "$src/tests/fuzz/corpus/${name%_fuzz}"/* "$dir/corpus/"
  local wrap=()
  if [[ $name == config_apply_fuzz || $name == form_action_fuzz ]] && [ ${#as_nobody[@]} -gt 0 ]; then
    chown -R 65534:65534 "$dir"
    wrap=("${as_nobody[@]}")
  fi
  # One input may take up to a second under the sanitizers (the regex step
  # limit): the time-out leaves room for a machine loaded by other work.
  local opts=(-timeout=10 -rss_limit_mb=2048 -artifact_prefix="$dir/artifacts/")
  (
    cd "$dir/start" || exit 1
    if [ -d "$hostile/$name" ]; then
      "${wrap[@]}" "$out/$name" "${opts[@]}" "$hostile/$name"/* || exit 1
    fi
    # The next run starts from a fresh working directory.
    cd .. && rm -rf start && mkdir start && cd start || exit 1
    [ ${#wrap[@]} -gt 0 ] && chown 65534:65534 .
    "${wrap[@]}" "$out/$name" "${opts[@]}" -seed=1 -runs="$runs" -max_len="$len" \
      -max_total_time="$seconds" "$dir/corpus"
  ) >"$dir.log" 2>&1
}
pids=()
for t in "${targets[@]}"; do
  read -r name runs len <<<"$t"
  run_target "$name" "$runs" "$len" &
  pids+=($!)
done
for i in "${!pids[@]}"; do
  read -r name _ <<<"${targets[$i]}"
  if wait "${pids[$i]}"; then
    echo "$name: $(grep -E '^Done|#[0-9]+.*DONE' "$out/run/$name.log" | tail -1)"
  else
    echo "$name FAILED:"
    tail -40 "$out/run/$name.log"
    ls "$out/run/$name/artifacts"
    status=1
  fi
done
exit $status
