// What is known of the call port table without reaching a port: its size,
// the sizes of its two maps and the start-up report of the RTP socket
// buffers. Each needs srv_run_mutex, as the table does, except
// log_rtp_socket_buffers (start-up, before the threads run).
#pragma once

// Slots of the table.
constexpr int call_port_count = 512;

// Socket buffers of each RTP socket: a pause of the RTP thread of a second
// and more loses nothing of one stream.
constexpr int rtp_receive_buffer_bytes = 256 * 1024;
constexpr int rtp_send_buffer_bytes = 256 * 1024;

// Entries of the key map and of the Call-ID map: one per allocated port.
int call_port_index_size();
int call_port_index2_size();
// Opens a socket on a free port as the RTP sockets are, asks for their
// buffers and logs what the kernel granted (category 0, level 1), then
// closes it.
void log_rtp_socket_buffers();
