// Descriptions of the recording and file messages (see
// bus/message_description.h).
#pragma once

#include "bus/message_description.h"

// Two keys are carried: CallID for the leg and a separate ID. RecordFile is text, while
// RecordCompress and Duration are words.
struct set_recording_message {
  static constexpr char name[] = "SetRecording";
  enum field { call_id, id, compress, file, duration, field_count };
  static constexpr bus_child children[field_count] = {
      {"CallID", bus_form::text},
      {"ID", bus_form::text},
      {"RecordCompress", bus_form::word},
      {"RecordFile", bus_form::text},
      {"Duration", bus_form::word}};
};

// CallID and ID stand at 0 and 1 as in set_recording_message, but file is 2 here and 3 there,
// since there is no RecordCompress between them.
struct change_record_filename_message {
  static constexpr char name[] = "ChangeRecordFilename";
  enum field { call_id, id, file, field_count };
  static constexpr bus_child children[field_count] = {
      {"CallID", bus_form::text},
      {"ID", bus_form::text},
      {"RecordFile", bus_form::text}};
};

struct fax_detection_message {
  static constexpr char name[] = "FaxDetection";
  enum field { call_id, fax, field_count };
  static constexpr bus_child children[field_count] = {
      {"CallID", bus_form::text}, {"Fax", bus_form::word}};
};

// The path travels in "Name" here but in "File" in file_written_message, although both fields are
// called file. Names are matched exactly, so one cannot be read as the other.
struct delete_file_message {
  static constexpr char name[] = "DeleteFile";
  enum field { file, field_count };
  static constexpr bus_child children[field_count] = {{"Name", bus_form::text}};
};

// There is no leg key in this message or in delete_file_message; the file text is the one thing
// that identifies what it is about.
struct file_written_message {
  static constexpr char name[] = "FileWritten";
  enum field { file, field_count };
  static constexpr bus_child children[field_count] = {{"File", bus_form::text}};
};
