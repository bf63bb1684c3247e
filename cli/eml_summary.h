// A received message as a person reads it: decoded headers, the text, the attachments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

struct ReceivedAttachment {
  std::string name;          // decoded file name
  std::string content_type;  // "application/pdf"
  std::uint64_t size = 0;    // decoded size in bytes
};

struct ReceivedMessage {
  std::string from, to, cc, subject, date, message_id;
  std::string text;          // the plain text part (or the HTML source when there is none)
  bool html = false;         // the message has an HTML part
  std::vector<ReceivedAttachment> attachments;
};

/// Parses a stored .eml file. Returns false, with `error` set in French, when it cannot be read.
bool read_received_message(const std::string& path, ReceivedMessage& out, std::string& error);

/// The message laid out for the terminal.
std::string format_received_message(const ReceivedMessage& message);

}  // namespace cli
