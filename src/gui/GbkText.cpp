// GBK <-> QString through Qt's converters (ICU's "GBK" table on Linux; the ANSI code page on Windows).
#include "gui/GbkText.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include "core/text/Errors.h"
#include "core/text/Gbk.h"

namespace korvat::gui {
namespace {

QStringDecoder MakeDecoder() {
    QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
#ifdef _WIN32
    if (!decoder.isValid()) decoder = QStringDecoder(QStringConverter::System, QStringConverter::Flag::Stateless);
#endif
    return decoder;
}

QStringEncoder MakeEncoder() {
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
#ifdef _WIN32
    if (!encoder.isValid()) encoder = QStringEncoder(QStringConverter::System, QStringConverter::Flag::Stateless);
#endif
    return encoder;
}

// True when the text ends with a lead byte that has no trail byte (the converter drops it silently).
bool EndsWithLoneLeadByte(std::string_view text) {
    std::size_t pos = 0;
    std::size_t last = 0;
    while (pos < text.size()) {
        last = pos;
        pos = NextCharPos(text, pos);
    }
    return !text.empty() && pos - last == 1 && IsGbkLeadByte(static_cast<unsigned char>(text[last]));
}

}  // namespace

QString FromGbk(std::string_view gbk) {
    if (gbk.empty()) return {};
    QStringDecoder decoder = MakeDecoder();
    QString text = decoder(QByteArrayView(gbk.data(), static_cast<qsizetype>(gbk.size())));
    if (EndsWithLoneLeadByte(gbk)) text += QChar(QChar::ReplacementCharacter);
    return text;
}

std::string ToGbk(const QString& text) {
    if (text.isEmpty()) return {};
    QStringEncoder encoder = MakeEncoder();
    QByteArray bytes = encoder(text);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool GbkCanHold(const QString& text) {
    QStringEncoder encoder = MakeEncoder();
    QByteArray bytes = encoder(text);
    if (encoder.hasError()) return false;
    // The ANSI code page's converter (Windows) puts a default character in place of what it cannot
    // hold without saying so: the text must also come back unchanged.
    return FromGbk(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))) == text;
}

int GbkByteCount(const QString& text) { return static_cast<int>(ToGbk(text).size()); }

std::string ToFileSystem(const QString& path) {
    QByteArray bytes = QFile::encodeName(path);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString FromFileSystem(std::string_view path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

QString MixedBytesToDisplay(std::string_view bytes) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError()) return text;
    return FromGbk(bytes);
}

QString MessageToDisplay(const Message& message) {
    return ShowMessage<QString>(message, {&FromGbk, &FromFileSystem, &MixedBytesToDisplay});
}

QString ErrorText(const std::exception& error) { return MessageToDisplay(ErrorMessage(error)); }

}  // namespace korvat::gui
