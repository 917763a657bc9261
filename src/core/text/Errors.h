// The system's named error classes, each carrying one fixed English message. The data source's own
// errors (EDbfError in datasource/dbf/DbfTable.h, EDataSourceError in datasource/DataSource.h)
// derive from EKorvatError too.
#pragma once

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/text/Message.h"

namespace korvat {

// Base of every error the core raises on purpose. what() is the message as one byte string;
// Parts() is the same message with its file names apart from its texts, for the front ends to show.
// An error raised with a Message carries its parts; one raised with a plain string carries it as one
// unsplit part.
class EKorvatError : public std::runtime_error {
  public:
    explicit EKorvatError(const std::string& text) : EKorvatError(Message::Unsplit(text)) {}
    explicit EKorvatError(const char* text) : EKorvatError(Message::Unsplit(text)) {}
    explicit EKorvatError(Message message)
        : std::runtime_error(message.Bytes()), message_(std::make_shared<const Message>(std::move(message))) {}

    const Message& Parts() const { return *message_; }

  private:
    std::shared_ptr<const Message> message_;  // shared: copying an error never throws
};

// The message of any error in parts: an EKorvatError's own, else what() as one unsplit part.
inline Message ErrorMessage(const std::exception& error) {
    if (const auto* own = dynamic_cast<const EKorvatError*>(&error)) return own->Parts();
    return Message::Unsplit(error.what());
}

// "'%s' is not a valid integer value" / "'%s' is not a valid floating point value"
class EConvertError : public EKorvatError {
  public:
    using EKorvatError::EKorvatError;
};

// "List index out of bounds (%d)"
class EStringListError : public EKorvatError {
  public:
    using EKorvatError::EKorvatError;
};

// "Unable to write to %s"
class EIniFileException : public EKorvatError {
  public:
    using EKorvatError::EKorvatError;
};

// "Cannot create file %s"
class EFCreateError : public EKorvatError {
  public:
    using EKorvatError::EKorvatError;
};

// "Cannot open file %s"
class EFOpenError : public EKorvatError {
  public:
    using EKorvatError::EKorvatError;
};

// "Stream write error"
class EWriteError : public EKorvatError {
  public:
    using EKorvatError::EKorvatError;
};

// "Invalid file format"
class ECipherException : public EKorvatError {
  public:
    using EKorvatError::EKorvatError;
};

}  // namespace korvat
