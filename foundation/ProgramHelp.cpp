/*
 * Builds a program's help texts from one TProgramHelp record and prints the one asked for. Control
 * starts in PrintHelpRequestOf: HelpRequestOf looks at the raw arguments, and the record is made
 * and handed to PrintHelpRequest only after a match. That picks the usage, version or manual text
 * and writes it as UTF-8. Usage text is laid out in columns by Wrapped, while manual text passes
 * through Roff first, so that its characters cannot act as markup. OptionTableRow stands apart and
 * serves the programs' own option parsing.
 */
#include "ProgramHelp.h"

#include "CvVersion.h"
#include "StringUtils.h"

#include <QStringList>

#include <cstdio>
#include <cstring>

namespace {

// Any style but "--" joins the value with a colon: "-lang:code" against "--lang code". ManualPage
// repeats this rule with its own fonts, so both must change together.
QString OptionLabel(const TProgramHelp &Help, const TOptionHelp &Option) {
  QString label = Help.OptionStyle + Option.Name;
  if (!Option.Value.isEmpty())
    label += (Help.OptionStyle == QLatin1String("--") ? QStringLiteral(" ") : QStringLiteral(":")) +
             Option.Value;
  return label;
}

// Text with the characters roff reads as requests or escapes made plain.
QString Roff(const QString &Text) {
  QString out;
  out.reserve(Text.size());
  for (const QChar c : Text) {
    if (c == QLatin1Char('\\'))
      out += QStringLiteral("\\e");
    else if (c == QLatin1Char('-'))
      out += QStringLiteral("\\-");
    else
      out += c;
  }
  // A line that begins with "." or "'" would be a request.
  QStringList lines = out.split(QLatin1Char('\n'));
  // Runs after the escaping above: a "\&" put in earlier would have its own backslash turned into
  // "\e". The mark has no width, so the line prints unchanged.
  for (QString &line : lines)
    if (line.startsWith(QLatin1Char('.')) || line.startsWith(QLatin1Char('\'')))
      line.prepend(QStringLiteral("\\&"));
  return lines.join(QLatin1Char('\n'));
}

// Paragraphs (separated by empty lines) as roff paragraphs.
QString RoffParagraphs(const QString &Text) {
  QStringList out;
  // Three line breaks in a row leave one at the start of the next part; trimmed() removes it, as
  // an empty line would add space in roff.
  for (const QString &paragraph : Text.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts))
    out << QStringLiteral(".PP\n") + Roff(paragraph.trimmed());
  return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Text wrapped to Width columns, each line indented by Indent blanks.
QString Wrapped(const QString &Text, int Indent, int Width) {
  QStringList lines;
  QString line;
  // simplified() turns line breaks and runs of blanks into single blanks, so paragraphs inside
  // Text are not kept.
  for (const QString &word : Text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    // The 1 is the blank before the word. With Indent 24 and Width 79, a line of 50 characters
    // still takes a word of 4 (24 + 50 + 1 + 4 = 79), but not one of 5. A word too long for any
    // line is not cut: it stands alone and runs over.
    if (!line.isEmpty() && Indent + line.size() + 1 + word.size() > Width) {
      lines << QString(Indent, QLatin1Char(' ')) + line;
      line.clear();
    }
    line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
  }
  if (!line.isEmpty()) lines << QString(Indent, QLatin1Char(' ')) + line;
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

TProgramHelp CompanionHelp(const QString &Program, const QString &Summary, const QString &Synopsis,
                           const QString &Description, std::vector<TOptionHelp> Options,
                           const QString &ExitStatus, bool ReadsLanguage) {
  TProgramHelp help;
  help.Program = Program;
  help.Summary = Summary;
  help.Synopsis = Synopsis;
  help.Description = Description;
  help.OptionStyle = QStringLiteral("-");
  help.Syntax = QStringLiteral(
      "An option begins with - (or /); its name may be cut to any prefix and is read without "
      "case. An option with a value is written name:value.");
  help.Options = std::move(Options);
  if (ReadsLanguage)
    help.Options.push_back(
        {QStringLiteral("lang"), QStringLiteral("code"),
         QStringLiteral("The language of the texts (for example de or en), this time only.")});
  help.ExitStatus = ExitStatus;
  help.SeeAlso = QStringLiteral("Corvane(1)");
  return help;
}

// Row order settles ambiguous abbreviations: with the rows "list" and "log", both without a value,
// "l" selects row 0 and "lo" row 1. When no row fits, *Value keeps what it held.
int OptionTableRow(const QString &Option, const TOptionHelp *Rows, size_t Count, QString *Value) {
  for (size_t i = 0; i < Count; ++i) {
    // A fresh copy for each row, because ReadOptionValue hands the value back in its argument
    // while later rows still need the whole Option.
    QString value = Option;
    const bool fits = Rows[i].Value.isEmpty() ? MatchesOption(Option, Rows[i].Name)
                                              : ReadOptionValue(value, Rows[i].Name);
    if (!fits) continue;
    if (Value) *Value = Rows[i].Value.isEmpty() ? QString() : value;
    return int(i);
  }
  return -1;
}

THelpRequest HelpRequestOf(int argc, char **argv) {
  if (argc < 2) return THelpRequest::None;
  const char *a = argv[1];
  // These words must match exactly, case included, unlike the options of the table, which may be
  // shortened.
  if (!std::strcmp(a, "-?") || !std::strcmp(a, "/?") || !std::strcmp(a, "--help"))
    return THelpRequest::Usage;
  if (!std::strcmp(a, "--version")) return THelpRequest::Version;
  if (!std::strcmp(a, "--man")) return THelpRequest::Manual;
  return THelpRequest::None;
}

QString VersionText(const QString &Program) {
  // The literals are joined at compile time, so both macros must be plain string literals.
  return Program + QStringLiteral(" (" CV_PRODUCT_NAME ") " CV_VERSION_TEXT "\n");
}

QString UsageText(const TProgramHelp &Help) {
  QString out = QStringLiteral("Usage: ") + Help.Program +
                (Help.Synopsis.isEmpty() ? QString() : QLatin1Char(' ') + Help.Synopsis) +
                QStringLiteral("\n") + Help.Summary + QStringLiteral("\n");
  if (!Help.Syntax.isEmpty())
    out += QLatin1Char('\n') + Wrapped(Help.Syntax, 0, 79) + QLatin1Char('\n');
  if (!Help.Options.empty()) {
    out += QStringLiteral("\nOptions:\n");
    for (const TOptionHelp &o : Help.Options) {
      const QString label = QStringLiteral("  ") + OptionLabel(Help, o);
      // Texts start at column 24. "  -lang:code" has 12 characters and is padded with 12 blanks;
      // mid(24) drops the indent of the first wrapped line, whose place the label takes. A label
      // of 24 or more would touch the text and gets a line of its own.
      if (label.size() < 24)
        out += label.leftJustified(24) + Wrapped(o.Text, 24, 79).mid(24) + QLatin1Char('\n');
      else
        out += label + QLatin1Char('\n') + Wrapped(o.Text, 24, 79) + QLatin1Char('\n');
    }
  }
  // HelpRequestOf answers these two, not the option table. Their blanks are counted by hand to
  // reach the same column 24.
  out += QStringLiteral(
      "\n  -?, --help            print this text and end\n"
      "  --version             print the version and end\n");
  out += QStringLiteral("\nSee man ") + Help.Program + QStringLiteral(" for more.\n");
  return out;
}

QString ManualPage(const TProgramHelp &Help) {
  QString out;
  // The empty third argument of .TH is the date.
  out += QStringLiteral(".TH ") + Help.Program.toUpper() +
         QStringLiteral(" 1 \"\" \"" CV_PRODUCT_NAME " " CV_VERSION_TEXT "\" \"User Commands\"\n");
  // Tools such as whatis and apropos read this section and expect the form "name \- summary" on
  // one line.
  out += QStringLiteral(".SH NAME\n") + Roff(Help.Program) + QStringLiteral(" \\- ") +
         Roff(Help.Summary) + QLatin1Char('\n');
  out += QStringLiteral(".SH SYNOPSIS\n.B ") + Roff(Help.Program) + QLatin1Char('\n') +
         Roff(Help.Synopsis) + QLatin1Char('\n');
  out += QStringLiteral(".SH DESCRIPTION\n") + RoffParagraphs(Help.Description);
  out += QStringLiteral(".SH OPTIONS\n");
  if (!Help.Syntax.isEmpty()) out += RoffParagraphs(Help.Syntax);
  for (const TOptionHelp &o : Help.Options) {
    // After .TP the next line is the tag and what follows is its text, so name and value must stay
    // on one line. The font escapes around the value are added outside Roff, which would print
    // them as text.
    out += QStringLiteral(".TP\n.B ") + Roff(Help.OptionStyle + o.Name);
    if (!o.Value.isEmpty())
      out += (Help.OptionStyle == QLatin1String("--") ? QStringLiteral(" ") : QStringLiteral(":")) +
             QStringLiteral("\\fI") + Roff(o.Value) + QStringLiteral("\\fR");
    out += QLatin1Char('\n') + Roff(o.Text) + QLatin1Char('\n');
  }
  // This text does not pass through Roff, so its hyphens are escaped by hand. .BR alternates bold
  // and roman, which leaves the comma between the two spellings roman.
  out += QStringLiteral(
      ".TP\n.BR \\-? \", \" \\-\\-help\nPrint the usage and end.\n"
      ".TP\n.B \\-\\-version\nPrint the version and end.\n");
  if (!Help.ExitStatus.isEmpty())
    out += QStringLiteral(".SH EXIT STATUS\n") + RoffParagraphs(Help.ExitStatus);
  if (!Help.SeeAlso.isEmpty())
    out += QStringLiteral(".SH SEE ALSO\n") + Roff(Help.SeeAlso) + QLatin1Char('\n');
  return out;
}

int PrintHelpRequest(THelpRequest Request, const TProgramHelp &Help) {
  QString text;
  switch (Request) {
    case THelpRequest::None: return -1;
    case THelpRequest::Usage: text = UsageText(Help); break;
    case THelpRequest::Version: text = VersionText(Help.Program); break;
    case THelpRequest::Manual: text = ManualPage(Help); break;
  }
  const QByteArray bytes = text.toUtf8();
  // The length is that of the UTF-8 bytes, which can exceed the number of characters in text.
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
  std::fflush(stdout);
  return 0;
}

int PrintHelpRequestOf(int argc, char **argv, TProgramHelp (*MakeHelp)()) {
  const THelpRequest request = HelpRequestOf(argc, argv);
  return request == THelpRequest::None ? -1 : PrintHelpRequest(request, MakeHelp());
}
