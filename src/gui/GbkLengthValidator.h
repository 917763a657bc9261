// A validator for edits whose text is stored as GBK bytes with a byte limit (the voucher prefix):
// it counts GBK bytes, not characters, and refuses characters that GBK cannot hold.
#pragma once

#include <QValidator>

namespace korvat::gui {

class GbkLengthValidator : public QValidator {
    Q_OBJECT
  public:
    GbkLengthValidator(int maxBytes, QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;
    int MaxBytes() const { return maxBytes_; }

  private:
    int maxBytes_;
};

}  // namespace korvat::gui
