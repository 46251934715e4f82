#include "transport/dialog_cseqs.h"

#include "foundation/text_util.h"
#include "sip/methods.h"

std::map<str, dialog_cseq> dialog_cseqs;

namespace {
constexpr unsigned first_cseq_mask = 0x7fff;
}

void dialog_cseqs_set(const str& call_id) { dialog_cseqs_entry(call_id); }

void dialog_cseqs_erase(const str& call_id) { dialog_cseqs.erase(call_id); }

dialog_cseq& dialog_cseqs_entry(const str& call_id) {
  auto it = dialog_cseqs.find(call_id);
  if (it != dialog_cseqs.end()) return it->second;
  dialog_cseq& e = dialog_cseqs[call_id];
  e.next = secret_random32() & first_cseq_mask;
  return e;
}

unsigned dialog_cseqs_number(const str& call_id, const str& method,
                             unsigned current_number) {
  dialog_cseq& e = dialog_cseqs_entry(call_id);
  if (method == m_ack || method == m_cancel)
    return e.has_invite ? e.invite_cseq : current_number;
  unsigned n = e.next++;
  if (method == m_invite) {
    e.has_invite = true;
    e.invite_cseq = n;
    e.invite_final = 0;
  }
  return n;
}
