#pragma once

#include <QString>

// Names and numbers from outside (directory pages, address-book cards, peers) go into the databases, the
// windows and the log. Control characters in them would break a log line or send escapes to the terminal
// that reads the log, so they are taken out where such text comes in.
namespace plaintext {

// Tab, CR and LF become a space; every other C0 control and DEL is removed.
QString withoutControls(const QString& text);

// The text as one unit of its own for display beside other text: between a first-strong isolate (U+2068) and
// its pop (U+2069), so that a direction override or embedding in it ends with it and cannot turn the text that
// follows (a name's override would otherwise show the number after it reversed). Isolate controls already in
// the text are taken out, so that it cannot end the unit early. An empty text stays empty.
QString isolated(const QString& text);

} // namespace plaintext
