// A message of the core in parts: system texts (GBK) and file names (the file system's own bytes)
// kept apart, so that a front end shows each part through its own decoder instead of guessing.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvat {

struct MessagePart {
    enum class Kind {
        Text,      // GBK: fixed texts, values from tables, plug-ins and settings, the system's reasons
        FileName,  // a path as the file system takes it (UTF-8 on Linux, the ANSI code page on Windows)
        // A message still made as one byte string that may hold both (an error raised with a plain
        // string, or not by the core): shown as UTF-8 when it is valid UTF-8, else as GBK.
        Unsplit,
    };
    Kind kind = Kind::Text;
    std::string bytes;

    bool operator==(const MessagePart&) const = default;
};

class Message {
  public:
    Message() = default;
    // A message of one text part. Implicit, so that texts and file names join with +.
    Message(std::string text) { Append(MessagePart::Kind::Text, std::move(text)); }
    Message(const char* text) : Message(std::string(text)) {}

    // A message of one part that may hold texts and file names alike (MessagePart::Kind::Unsplit).
    static Message Unsplit(std::string bytes) {
        Message message;
        message.Append(MessagePart::Kind::Unsplit, std::move(bytes));
        return message;
    }

    // A message of one part naming a file.
    static Message FileName(std::string path) {
        Message message;
        message.Append(MessagePart::Kind::FileName, std::move(path));
        return message;
    }

    Message& operator+=(const Message& more) {
        for (const MessagePart& part : more.parts_) Append(part.kind, part.bytes);
        return *this;
    }
    friend Message operator+(Message left, const Message& right) { return left += right; }

    const std::vector<MessagePart>& Parts() const { return parts_; }
    // Every part's bytes one after the other: the message as one byte string (what() of an error).
    std::string Bytes() const {
        std::string bytes;
        for (const MessagePart& part : parts_) bytes += part.bytes;
        return bytes;
    }
    bool Empty() const { return parts_.empty(); }

  private:
    // Adjacent parts of one kind become one; empty parts are left out.
    void Append(MessagePart::Kind kind, std::string bytes) {
        if (bytes.empty()) return;
        if (!parts_.empty() && parts_.back().kind == kind)
            parts_.back().bytes += bytes;
        else
            parts_.push_back({kind, std::move(bytes)});
    }

    std::vector<MessagePart> parts_;
};

// How a front end shows each kind of part in its own text type (QString, the terminal's bytes).
template <typename Shown>
struct MessageDecoders {
    Shown (*text)(std::string_view gbk);
    Shown (*fileName)(std::string_view path);
    Shown (*unsplit)(std::string_view bytes);
};

// The message for display: every part through the decoder of its kind, joined in order.
template <typename Shown>
Shown ShowMessage(const Message& message, const MessageDecoders<Shown>& decoders) {
    Shown shown;
    for (const MessagePart& part : message.Parts()) {
        switch (part.kind) {
            case MessagePart::Kind::Text:
                shown += decoders.text(part.bytes);
                break;
            case MessagePart::Kind::FileName:
                shown += decoders.fileName(part.bytes);
                break;
            case MessagePart::Kind::Unsplit:
                shown += decoders.unsplit(part.bytes);
                break;
        }
    }
    return shown;
}

// A file name as a message part: "Cannot open " + FileNamePart(path) + ": " + reason.
inline Message FileNamePart(std::string path) { return Message::FileName(std::move(path)); }

}  // namespace korvat
