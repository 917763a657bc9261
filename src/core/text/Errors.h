// The system's named error classes, each carrying one fixed English message. The data source's own
// errors (EDbfError in datasource/dbf/DbfTable.h, EDataSourceError in datasource/DataSource.h)
// derive from EKorvatError too.
#pragma once

#include <stdexcept>
#include <string>

namespace korvat {

// Base of every error the core raises on purpose; what() is the message shown to the user.
class EKorvatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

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
