// Numbers of the settings the call ports read.
#pragma once

constexpr int setting_show_gain = 26;
constexpr int setting_tone_thres = 29;
constexpr int setting_tone_repeat = 30;
constexpr int setting_trunk_reinvite = 55;
constexpr int setting_port_begin = 71;
constexpr int setting_port_end = 72;
constexpr int setting_port_bind4 = 73;
constexpr int setting_port_bind6 = 74;
constexpr int setting_timeout_connected = 86;
constexpr int setting_symmetrical_rtp = 106;
constexpr int setting_jitter_advance = 107;
constexpr int setting_packet_size = 108;
constexpr int setting_always_send_ptime = 109;
constexpr int setting_search_audio = 113;
constexpr int setting_inband_decoding = 132;
constexpr int setting_max_call_duration = 133;
constexpr int setting_tos_rtp = 180;
