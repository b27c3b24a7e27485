#pragma once

#include <QString>

// Names and numbers from outside (directory pages, address-book cards, peers) go into the databases, the
// windows and the log. Control characters in them would break a log line or send escapes to the terminal
// that reads the log, so they are taken out where such text comes in.
namespace plaintext {

// Tab, CR and LF become a space; every other C0 control and DEL is removed.
QString withoutControls(const QString& text);

} // namespace plaintext
