#pragma once

#include "codec/bytes.h"
#include "codec/taglist.h"
#include "documents/baseworkdocument.h"

#include <nlohmann/json.hpp>
#include <string>

namespace frarchive {

// A code page 866 text as UTF-8, for screens and files.
std::string utf8(const std::string& cp866Text);

// A stored text as it may go to a terminal or a CSV file: every control
// byte (and DEL) shown as \xNN, so that a text holding a terminal command
// (ESC ] ... BEL sets a window's title) is read, not obeyed. JSON output
// keeps the text and escapes it as JSON does.
std::string escapedText(const std::string& text);

// The factory record's serial number for a message: "not set" on a fresh
// board, whose EEPROM holds 0xFF bytes there, otherwise the serial escaped.
bool serialIsSet(const std::string& cp866Serial);
std::string serialText(const std::string& cp866Serial);

// "%d.%m.%Y %H:%M:%S" in local time, as the register prints it.
std::string localTime(std::uint32_t secondsSinceEpoch);

// The ten digits of a fiscal sign, as printed.
std::string fiscalSignText(std::uint32_t sign);

// The records, one a line, each with its tag, its name and its value
// decoded by its encoding; nested records indented under their parent.
std::string describeRecords(const TagList& records, int indent);
nlohmann::ordered_json recordsJson(const TagList& records);

// The document as the register prints it, without the cut.
Bytes printText(const BaseWorkDocument& document);
// Printer bytes as plain text: the style and cut commands dropped, code
// page 866 turned into UTF-8.
std::string plainText(const Bytes& printerBytes);

// The fields that accounting asks of a document: what each type counts.
nlohmann::ordered_json documentFields(const BaseWorkDocument& document);

}  // namespace frarchive
