// Finished recording files: the messages row or comment they belong to, the
// call recordings noted in wipers, and the MailboxFile notice.
#include "voicemail/message_files.h"

#include "bus/envelope.h"
#include "bus/messages/recording.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/xml.h"
#include "media/audio/wav_format.h"
#include "records/http_client.h"
#include "voicemail/notice_emails.h"
#include "voicemail/system_email.h"

namespace {

const str type_recording("rec");
const str type_message("msg");
const str context_record("record");
const str purpose_mailbox("mailbox");
const str purpose_record("record");
const str mailbox_file_headers(
    "SOAPAction: MailboxFile\r\nContent-Type: text/xml\r\n");

void ignore_http_reply(const str&, const str&, const str&, int, const str&,
                       const str&) {}

// Whole seconds from the row's start to now.
str seconds_since_start(int row) {
  time_ms start = time_ms_from_text(messages.get(row, col_start));
  time_ms now = time_ms_now();
  uint64_t seconds =
      now.value > start.value ? time_ms_seconds_between(now, start) : 0;
  return str(unsigned(seconds), 1);
}

void message_row_written(int row, const str& file) {
  str type = messages.get(row, col_type);
  if (type == type_recording) {
    messages.set(row, col_new, str("false"), false, false);
    messages.set(row, col_duration, seconds_since_start(row), true, true);
    if (get_setting(setting_send_recording) == "true")
      send_voicemail_email(row);
  } else if (type == type_message) {
    messages.set(row, col_duration, seconds_since_start(row), true, true);
  }
  send_mailbox_file_notice(messages.get(row, col_callid), file,
                           purpose_mailbox);
}

void comment_written(int row, const str& file) {
  str message_file = messages.get(row, col_filename);
  wav_concatenate(message_file, file, message_file);
  remove_file(file);
  messages.set(row, col_comment, str(), true, true);
}

void call_recording_written(int row, const str& file) {
  str call_id = wipers.get(row, col_info);
  wipers.delete_row(row);
  send_mailbox_file_notice(call_id, file, purpose_record);
  send_system_email(
      setting_email_new_recording, str("Recording available"),
      str::format("The call with the Call-ID %s has been recorded. The file "
                  "was written to %s.\r\n",
                  &call_id, &file));
}

}  // namespace

void send_mailbox_file_notice(const str& call_id, const str& file,
                              const str& purpose) {
  str url = get_setting(setting_soap_mailbox_file);
  if (url.empty()) return;
  str element("<qmx:MailboxFile><CallID>");
  element += xml_escape(call_id);
  element += "</CallID><File>";
  element += xml_escape(file);
  element += "</File><Purpose>";
  element += xml_escape(purpose);
  element += "</Purpose></qmx:MailboxFile>";
  str request = soap_envelope(element);
  str scheme, address, path;
  url_split(url, scheme, address, path);
  if (log_enabled(log_soap, 9))
    log_write(log_soap, 9, str::format("SOAP: File written %s", &url), request);
  http_client_request(str(), scheme, address, path, str("POST"), request,
                      mailbox_file_headers, ignore_http_reply);
}

void message_file_written(const str& file) {
  if (file.empty()) return;
  int row = messages.find(col_filename, file);
  if (row) {
    message_row_written(row, file);
    return;
  }
  int commented = messages.find(col_comment, file);
  if (commented) comment_written(commented, file);
  int wiper = wipers.find2(col_name, file, col_context, context_record);
  if (wiper) call_recording_written(wiper, file);
}

void on_file_written(const str& content) {
  using m = file_written_message;
  message_file_written(bus_reader<m>(content).text(m::file));
}
