// TFTP packets (opcodes, error codes, builders) and the upload side of the
// server. Used by the TFTP server only; caller holds ctrl_run_mutex.
#pragma once

#include "foundation/ip_port.h"
#include "foundation/str.h"
#include "provisioning/tftp.h"

constexpr int tftp_rrq = 1;
constexpr int tftp_wrq = 2;
constexpr int tftp_data = 3;
constexpr int tftp_ack = 4;
constexpr int tftp_error = 5;

constexpr int tftp_error_not_found = 1;
constexpr int tftp_error_access = 2;
constexpr int tftp_error_disk_full = 3;

// DATA: opcode, the block's low 16 bits, the bytes.
str tftp_data_packet(int block, const str& data);
// ACK of the block's low 16 bits.
str tftp_ack_packet(int block);
// ERROR with code and message, NUL-terminated.
str tftp_error_packet(int code, const str& message);

// A write request on the listening socket: refused with ERROR 2 "Access
// violation" unless tftp_write is "true" and the name is safe; else a
// transfer on the socket's own address, ACK 0, and a temporary file (0600)
// next to "tftp/NAME" that the blocks are written to.
void tftp_write_request(udp_socket& socket, const str& packet,
                        const ip_port& peer);
// DATA on the transfer of the port: the expected block is appended to the
// temporary file, renamed into place at the short final block ("TFTP:
// Receive %s:", category 10, level 6, with the byte count); every DATA is
// acknowledged with its own number. An upload above tftp_upload_limit ends
// with ERROR 3 and nothing written.
void tftp_upload_data(int port, tftp_port& transfer, const str& packet);
