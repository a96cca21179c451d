/*
 * Writes to the terminal what a start without a display still has to say. Log text goes to
 * standard output, while messages, questions and errors go through ErrorLine to standard error.
 */
#include "StartUi.h"

#include "Translation.h"

#include <QFile>

#include <cstdio>

TStartUi::~TStartUi() = default;

QString TStartUi::WindowsUnavailableText() const {
  return _(
      "Corvane: no display for the main window (neither DISPLAY nor WAYLAND_DISPLAY is set). "
      "Batch runs are started with \"-force\" and task files.");
}

TFirstStartAnswer TConsoleStartUi::AskFirstStart() {
  return TFirstStartAnswer{TFirstStartAnswer::Default, false};
}

namespace {

void ErrorLine(const QString &Text) {
  // Message texts carry Windows line breaks.
  QString text = Text;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  std::fprintf(stderr, "%s\n", text.toUtf8().constData());
  std::fflush(stderr);
}

}  // namespace

bool TConsoleStartUi::ShowLog(const QString &FileName) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly)) {
    ErrorLine(QStringLiteral("Corvane: ") + _("Log file not found: ") + FileName);
    return false;
  }
  // Copied as raw bytes in blocks of 64 KiB (1 << 16 = 65536), so a long log is not held whole in
  // memory and its encoding and line breaks stay unchanged.
  while (!file.atEnd()) {
    const QByteArray block = file.read(1 << 16);
    std::fwrite(block.constData(), 1, size_t(block.size()), stdout);
  }
  std::fflush(stdout);
  return true;
}

void TConsoleStartUi::ShowInformation(const QString &Caption, const QString &Text) {
  ErrorLine(Caption + QStringLiteral(": ") + Text);
}

// The answer is printed behind the question, so the output shows that No was taken without waiting
// for input.
bool TConsoleStartUi::AskYesNo(const QString &Caption, const QString &Text) {
  ErrorLine(Caption + QStringLiteral(": ") + Text + QStringLiteral(" - ") + _("No"));
  return false;
}
