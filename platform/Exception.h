#pragma once

#include <QString>
#include <exception>

// Base of every exception the suite throws. The message is kept as QString
// for display; what() gives it in UTF-8 for diagnostics.
class Exception : public std::exception {
 public:
  explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}
  const QString &Message() const noexcept { return FMessage; }
  const char *what() const noexcept override { return FUtf8.constData(); }

 private:
  QString FMessage;
  QByteArray FUtf8;
};
