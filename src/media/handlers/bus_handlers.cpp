#include "media/handlers/bus_handlers.h"

#include "bus/dispatch.h"

void media_set_bus_handlers() {
  static const soap_route routes[] = {
      {"SetDialogTimeout", soap_set_dialog_timeout},
      {"ClearDialogTimeout", soap_clear_dialog_timeout},
      {"SetDialogPolicy", soap_set_dialog_policy},
      {"SetDialogState", soap_set_dialog_state},
      {"StartDialog", soap_start_dialog},
      {"SetCodecs", soap_set_codecs},
      {"SetDialogCID", soap_set_dialog_cid},
      {"SetListener", soap_set_listener},
      {"SetDialogCredentials", soap_set_dialog_credentials},
      {"DeleteFile", soap_delete_file},
      {"FaxDetection", soap_fax_detection},
      {"PlayConferenceAnnoucement", soap_play_conference_announcement},
      {"SetRecording", soap_set_recording},
      {"ChangeRecordFilename", soap_change_record_filename},
      {"SetPlayfile", soap_set_playfile},
      {"SetPlaybackSpeed", soap_set_playback_speed},
      {"SetMohFile", soap_set_moh_file},
      {"ChangeRTPDest", soap_change_rtp_dest},
      {"ConnectCalls", soap_connect_calls},
  };
  for (const soap_route& route : routes)
    set_srv_soap_handler(str(route.name), route.handler);
}
