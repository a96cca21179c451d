#pragma once

// What a program of the suite tells about itself on its command line:
// "-?", "/?" or "--help" print its usage, "--version" its version, and
// "--man" its manual page (the build writes the installed man pages with
// it). All three go to standard output and end the program with exit code
// 0 before anything else starts, so they work without a display, settings
// or a running instance. The texts come from the program's option table,
// so the usage, the manual and the options the program reads are one list.

#include <QString>

#include <array>
#include <cstddef>
#include <vector>

// One option of a program. Value is the name of its value ("name:value"
// options; the program's own syntax says how it is joined) or empty.
struct TOptionHelp {
  QString Name;
  QString Value;
  QString Text;
};

// The row of an option table (Count rows) that a command-line option
// selects, by the suite's option grammar: Option is the argument without
// its switch character (IsCommandLineOption); the rows are tried in order
// and the first that fits wins. A row without a Value fits an Option that
// abbreviates its Name (MatchesOption: any prefix, case ignored, the empty
// text too; "name:value" fits none); a row with a Value fits "name:value"
// whose name abbreviates its Name (ReadOptionValue), and *Value is then
// the text after the colon. -1 when no row fits.
int OptionTableRow(const QString &Option, const TOptionHelp *Rows, size_t Count, QString *Value);

// The option table of a program: one row per value of the enumeration E
// (Rows[size_t(E::X)] is the row of option X) but its last, None, which
// counts them. The program's parser reads its options with
// MatchOptionTable and a switch over E, and its usage and manual page list
// the same rows (OptionList): the options it reads and the options it
// documents are one list.
template <class E>
using TOptionTable = std::array<TOptionHelp, size_t(E::None)>;

template <class E>
E MatchOptionTable(const QString &Option, const TOptionTable<E> &Rows, QString *Value = nullptr) {
  const int row = OptionTableRow(Option, Rows.data(), Rows.size(), Value);
  return row < 0 ? E::None : E(row);
}

template <size_t N>
std::vector<TOptionHelp> OptionList(const std::array<TOptionHelp, N> &Rows) {
  return {Rows.begin(), Rows.end()};
}

struct TProgramHelp {
  QString Program;      // the executable's name, "Corvane"
  QString Summary;      // one line: what the program is
  QString Synopsis;     // after the name: "[options] [task ...]"
  QString Description;  // paragraphs, separated by empty lines
  QString OptionStyle;  // how options are written: "-" or "--"
  QString Syntax;       // a paragraph on option syntax (prefixes, case, ...)
  std::vector<TOptionHelp> Options;
  QString ExitStatus;  // paragraphs; empty: no such section
  QString SeeAlso;     // "CvRestore(1), ..."
};

// The help of a companion program: Options, then "-lang:code", which the
// programs read at their start (ReadsLanguage); the companions' option
// syntax; Corvane(1) to see also.
TProgramHelp CompanionHelp(const QString &Program, const QString &Summary, const QString &Synopsis,
                           const QString &Description, std::vector<TOptionHelp> Options,
                           const QString &ExitStatus = {}, bool ReadsLanguage = true);

enum class THelpRequest { None, Usage, Version, Manual };

// The request of a command line: its first argument "-?", "/?", "--help",
// "--version" or "--man". Only the first: further arguments may be those a
// program passes on (CvRestart, CvPlaner) or values.
THelpRequest HelpRequestOf(int argc, char **argv);

// The usage text (name, summary, synopsis, options), the version line and
// the manual page (man(7) format).
QString UsageText(const TProgramHelp &Help);
QString VersionText(const QString &Program);
QString ManualPage(const TProgramHelp &Help);

// PrintHelpRequest for the command line and the program's help, made only
// when the command line asks for it: the exit code, or -1 to start.
int PrintHelpRequestOf(int argc, char **argv, TProgramHelp (*MakeHelp)());

// Prints what Request asks for to standard output: the exit code (0), or
// -1 for THelpRequest::None (nothing printed; the program starts).
int PrintHelpRequest(THelpRequest Request, const TProgramHelp &Help);
