#include "media/handlers/bus_handlers.h"

#include "bus/dispatch.h"
#include "bus/in_dialog_messages.h"
#include "bus/messages/dialog_timers.h"
#include "bus/messages/in_dialog.h"
#include "bus/messages/incoming_call.h"
#include "bus/messages/media_path.h"
#include "bus/messages/outgoing_dialog.h"
#include "bus/messages/playback.h"
#include "bus/messages/recording.h"
#include "bus/messages/system.h"

void media_set_bus_handlers() {
  static const soap_route routes[] = {
      {set_dialog_timeout_message::name, soap_set_dialog_timeout},
      {clear_dialog_timeout_message::name, soap_clear_dialog_timeout},
      {set_dialog_policy_message::name, soap_set_dialog_policy},
      {set_dialog_state_message::name, soap_set_dialog_state},
      {start_dialog_message::name, soap_start_dialog},
      {set_codecs_message::name, soap_set_codecs},
      {set_dialog_cid_message::name, soap_set_dialog_cid},
      {set_listener_message::name, soap_set_listener},
      {set_dialog_credentials_message::name, soap_set_dialog_credentials},
      {delete_file_message::name, soap_delete_file},
      {fax_detection_message::name, soap_fax_detection},
      {play_conference_announcement_message::name,
       soap_play_conference_announcement},
      {set_recording_message::name, soap_set_recording},
      {change_record_filename_message::name, soap_change_record_filename},
      {set_playfile_message::name, soap_set_playfile},
      {set_playback_speed_message::name, soap_set_playback_speed},
      {set_moh_file_message::name, soap_set_moh_file},
      {change_rtp_dest_message::name, soap_change_rtp_dest},
      {connect_calls_message::name, soap_connect_calls},
      {send_reinvite_message::name, soap_send_reinvite},
      {send_aoc_message::name, soap_send_aoc},
      {move_ivr_message::name, soap_move_ivr},
      {reset_message::name, soap_reset_message},
  };
  for (const soap_route& route : routes)
    set_srv_soap_handler(str(route.name), route.handler);
}
