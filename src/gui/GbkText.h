// The boundary between the core's GBK byte texts and the windows' QStrings: every core text is
// decoded here for display, every edited text encoded here before it reaches the core.
#pragma once

#include <QString>
#include <exception>
#include <string>
#include <string_view>

#include "core/text/Message.h"

namespace korvat::gui {

// GBK bytes to a QString. A byte pair that GBK does not define becomes U+FFFD, as does a lead byte
// left alone at the end of the text.
QString FromGbk(std::string_view gbk);

// A QString to GBK bytes. A character that GBK cannot hold becomes '?'; GbkCanHold tells first.
std::string ToGbk(const QString& text);
bool GbkCanHold(const QString& text);
// Number of bytes the text takes in GBK (a character GBK cannot hold counts one byte, as its '?').
int GbkByteCount(const QString& text);

// Paths are handed to the operating system as they are: in the file system's encoding, which is
// GBK on the users' Windows (code page 936) and UTF-8 on Linux.
std::string ToFileSystem(const QString& path);
QString FromFileSystem(std::string_view path);

// A message of the core for display: its texts through the GBK decoder, its file names through the
// file system's (FromFileSystem), an unsplit part by MixedBytesToDisplay.
QString MessageToDisplay(const Message& message);
// The text of an error, for a message box: MessageToDisplay of its parts.
QString ErrorText(const std::exception& error);
// Bytes that may hold GBK texts and paths alike: valid UTF-8 is taken as UTF-8, anything else as GBK.
QString MixedBytesToDisplay(std::string_view bytes);

}  // namespace korvat::gui
