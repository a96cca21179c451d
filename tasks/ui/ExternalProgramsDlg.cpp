/*
 * Lets the user edit the programs run before and after a backup. Run fills the controls from both
 * records, shows the dialog modally and writes the records only on OK, so Cancel leaves them as
 * they were. Index 0 (before) and 1 (after) select the program in Boxes and in nearly all methods,
 * which serve both. The histories live apart from the records: Init loads them, OK adds the
 * current commands, and the destructor saves them even after Cancel.
 */
#include "ExternalProgramsDlg.h"

#include "BackupConsts.h"
#include "CheckBoxes.h"
#include "CvUtilsUi.h"
#include "EditHistListDlg.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "SvgIconList.h"
#include "ListUtils.h"
#include "ListUtilsUi.h"
#include "PlaceHoldersUi.h"
#include "Translation.h"
#include "WinShell.h"
#include "WinUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Indexed like Boxes, so the order must stay before, after.
const char *const HistorySections[2] = {"PreCommands", "PostCommands"};

// Programs on this system: executables (no extension), shell and
// PowerShell scripts, desktop entries and Windows shortcuts.
QString ProgramFilter() {
  // Captions and patterns alternate, and positions count pairs from 1. "Programs" has to stay
  // first, since FilterIndexOf and StartOfSelection use 1 for it.
  return _("Programs") + QStringLiteral("|*|") + _("Shell scripts") + QStringLiteral("|*.sh|") +
         _("PowerShell scripts") + QStringLiteral("|*.ps1|") + _("Shortcuts") +
         QStringLiteral("|*.desktop;*.lnk|") + _("all") + QStringLiteral("|*.*");
}

// The filter entry of Program's extension (the first one, "Programs", for
// a program without extension).
int FilterIndexOf(const QString &Program) {
  // Only the file name counts: "/opt/my.app/run" has no suffix and gets entry 1, while "run.sh" is
  // looked up as "*.sh".
  const QString ext = QFileInfo(Program).suffix();
  if (ext.isEmpty()) return 1;
  return GetFilterIndex(ProgramFilter(), QStringLiteral("*.") + ext);
}

// A history entry without the double quotes around it when the whole
// command is one quoted item.
QString HistoryEntryOf(const QString &Command) {
  // The second quote must be the last character: "\"/opt/my tool/run.sh\"" loses its quotes, but
  // two quoted items in a row stay whole. CommandOfHistoryEntry may put the quotes back when the
  // entry is chosen.
  if (Command.size() >= 2 && Command.startsWith(u'"') && Command.endsWith(u'"') &&
      Command.indexOf(u'"', 1) == Command.size() - 1)
    return Command.mid(1, Command.size() - 2);
  return Command;
}

QStringList ItemsOf(const QComboBox *Combo) {
  QStringList items;
  for (int i = 0; i < Combo->count(); ++i) items << Combo->itemText(i);
  return items;
}

}  // namespace

QString ProgramOfCommand(const QString &Command) {
  // For "a b" in quotes followed by -x, the closing quote is at index 4 and the 3 characters after
  // the opening one are taken. Without a closing quote the whole rest counts as the program. A
  // command that starts with a blank yields an empty program.
  if (Command.startsWith(u'"')) {
    const qsizetype end = Command.indexOf(u'"', 1);
    return end < 0 ? Command.mid(1) : Command.mid(1, end - 1);
  }
  const qsizetype blank = Command.indexOf(u' ');
  return blank < 0 ? Command : Command.left(blank);
}

QString CommandOfHistoryEntry(const QString &Entry, bool Before) {
  // Without a blank no quotes are needed, and an entry that already holds a quote is taken as its
  // writer set it.
  if (!Entry.contains(u' ') || Entry.contains(u'"')) return Entry;
  bool quote;
  // "/opt/my tool/run.sh" has one full stop and no argument mark, so it is quoted; "/opt/run.sh
  // -v" is not. A path with blanks but no full stop also stays unquoted.
  if (Before) {
    // "/" separates folders here: an option or a further argument shows
    // as "-" or "/" after a blank.
    quote = Entry.count(u'.') == 1 && !Entry.contains(QLatin1String(" -")) &&
            !Entry.contains(QLatin1String(" /"));
  } else {
    // A file extension without a blank: the text after the last full stop
    // of the last path component.
    const qsizetype dot = Entry.lastIndexOf(u'.');
    // In "/opt/my tool/run.sh" the extension is "sh" and the entry is quoted. In "/opt/run.sh -v"
    // the text after the full stop is "sh -v", whose blank prevents it. A full stop in a folder
    // name, as in "/opt/my.app/run it", does not count because a "/" follows it.
    quote = dot >= 0 && dot > Entry.lastIndexOf(u'/') && !Entry.mid(dot + 1).contains(u' ') &&
            dot + 1 < Entry.size();
  }
  return quote ? u'"' + Entry + u'"' : Entry;
}

// ---- The dialog ---------------------------------------------------------------------------

TAddProgramsDialog::TAddProgramsDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("AddProgramsDialog"));
  setWindowTitle(_("External programs"));
  auto *main = new QVBoxLayout(this);
  // Both passes build the same grid down to row 4; what follows differs, so speErrorLevel is made
  // only in the first pass and the skip boxes only in the second. The lambdas capture i by value,
  // which ties each connection to its own program.
  for (int i = 0; i < 2; ++i) {
    const bool before = i == 0;
    TProgramBox &b = Boxes[i];
    b.Group =
        new TCheckGroupBox(before ? _("Execute before backup:") : _("Execute after backup:"), this);
    b.Group->setObjectName(before ? QStringLiteral("gbPreCmd") : QStringLiteral("gbPostCmd"));
    auto *grid = new QGridLayout(b.Group);
    b.Command = new QLineEdit(b.Group);
    b.Command->setObjectName(before ? QStringLiteral("edPreCmd") : QStringLiteral("edPostCmd"));
    b.Command->setToolTip(_("Command line with placeholders"));
    b.Command->setMinimumWidth(420);
    b.Select = new IconButton(b.Group);
    b.Select->setObjectName(before ? QStringLiteral("bbPreSelect")
                                   : QStringLiteral("bbPostSelect"));
    b.Select->setText(QStringLiteral("..."));
    b.Select->setToolTip(before ? _("Select program to be executed before backup")
                                : _("Select program to be executed after backup"));
    b.Placeholder = new IconButton(b.Group);
    b.Placeholder->setObjectName(before ? QStringLiteral("bbPrePh") : QStringLiteral("bbPostPh"));
    b.Placeholder->setText(QStringLiteral("%"));
    b.Placeholder->setToolTip(_("Insert placeholder"));
    b.History = new QComboBox(b.Group);
    b.History->setObjectName(before ? QStringLiteral("cbPreHist") : QStringLiteral("cbPostHist"));
    b.History->setToolTip(_("Earlier commands"));
    b.History->setContextMenuPolicy(Qt::CustomContextMenu);
    // Radio buttons with the same parent exclude each other, so b.Group as parent keeps this pair
    // independent of the other program's pair.
    b.WaitEnd = new QRadioButton(_("Wait until program terminates"), b.Group);
    b.WaitMax = new QRadioButton(_("Do not wait more than"), b.Group);
    b.Seconds = new QSpinBox(b.Group);
    // The range starts at 1 because a stored time of 0 stands for waiting until the program ends.
    b.Seconds->setRange(1, 3600);
    b.Seconds->setValue(5);
    b.Seconds->setSuffix(QStringLiteral(" s"));
    b.IgnoreTimeout = new QCheckBox(_("Ignore timeout"), b.Group);
    b.RunAsAdmin = new QCheckBox(_("Prompt to run as administrator"), b.Group);
    b.ShowConsole = new QCheckBox(_("Show console output if available"), b.Group);
    grid->addWidget(b.Command, 0, 0, 1, 3);
    grid->addWidget(b.Select, 0, 3);
    grid->addWidget(b.Placeholder, 0, 4);
    grid->addWidget(b.History, 1, 0, 1, 5);
    grid->addWidget(b.WaitEnd, 2, 0);
    auto *wait = new QHBoxLayout;
    wait->addWidget(b.WaitMax);
    wait->addWidget(b.Seconds);
    wait->addWidget(b.IgnoreTimeout);
    wait->addStretch(1);
    grid->addLayout(wait, 3, 0, 1, 5);
    grid->addWidget(b.RunAsAdmin, 4, 0);
    grid->addWidget(b.ShowConsole, 4, 1, 1, 4);
    if (before) {
      auto *row = new QHBoxLayout;
      row->addWidget(new QLabel(
          _("Cancel backup if returned errorcode is equal to or greater than"), b.Group));
      speErrorLevel = new QSpinBox(b.Group);
      speErrorLevel->setObjectName(QStringLiteral("speErrorLevel"));
      speErrorLevel->setRange(1, 255);
      speErrorLevel->setValue(1);
      row->addWidget(speErrorLevel);
      row->addStretch(1);
      grid->addLayout(row, 5, 0, 1, 5);
    } else {
      auto *row = new QHBoxLayout;
      row->addWidget(new QLabel(_("Do not run this program if"), b.Group));
      cbSkipOnCancel = new QCheckBox(_("backup was canceled by user"), b.Group);
      cbSkipOnErrors = new QCheckBox(_("backup had errors"), b.Group);
      cbSkipOnNoFiles = new QCheckBox(_("no files had to be backed up"), b.Group);
      row->addWidget(cbSkipOnCancel);
      row->addWidget(cbSkipOnErrors);
      row->addWidget(cbSkipOnNoFiles);
      row->addStretch(1);
      grid->addLayout(row, 5, 0, 1, 5);
      cbIgnoreErrorCode = new QCheckBox(_("Ignore returned errorcode"), b.Group);
      grid->addWidget(cbIgnoreErrorCode, 6, 0, 1, 5);
    }
    main->addWidget(b.Group);

    // Each change of the command sets the console box anew, so a tick made by hand lasts only
    // until the text changes again.
    connect(b.Command, &QLineEdit::textChanged, this, [this, i] { UpdateConsoleBox(i); });
    connect(b.Group, &TCheckGroupBox::OnCheckClick, this, [this, i] {
      if (Boxes[i].Group->Checked()) UpdateConsoleBox(i);
      UpdateWaitControls(i);
    });
    // One connection is enough for the pair: choosing either button toggles WaitEnd.
    connect(b.WaitEnd, &QRadioButton::toggled, this, [this, i] { UpdateWaitControls(i); });
    // The activated signal comes from a choice by the user, not from filling the list or resetting
    // its index, so loading a history leaves the command alone.
    connect(b.History, &QComboBox::activated, this, [this, i](int Row) {
      Boxes[i].Command->setText(CommandOfHistoryEntry(Boxes[i].History->itemText(Row), i == 0));
    });
    connect(b.History, &QWidget::customContextMenuRequested, this, [this, i] { EditHistory(i); });
    connect(b.Select, &QPushButton::clicked, this, [this, i] { SelectProgram(i); });
    connect(b.Placeholder, &QPushButton::clicked, this, [this, i] { InsertPlaceholder(i); });
  }
  cbEncrypt = new QCheckBox(_("Encrypt command lines in saved task"), this);
  cbEncrypt->setObjectName(QStringLiteral("cbEncrypt"));
  main->addWidget(cbEncrypt);
  // The order of the names gives the icon indexes 0 and 1 passed to AddOkCancelButtons below.
  auto *glyphs = new TSvgIconList({QStringLiteral("ok"), QStringLiteral("cancel")}, 16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {glyphs});
  AddOkCancelButtons(this, main, _("OK"), _("Cancel"), glyphs, 0, 1, OKBtn, CancelBtn);
  // Help beside the closing buttons.
  HelpBtn = new QPushButton(_("Help"), this);
  HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
  // Keeps Enter in an input field from opening the help page.
  HelpBtn->setAutoDefault(false);
  // Expects the button row to be the last item of the main layout, so nothing may be added between
  // AddOkCancelButtons and this line. If that item is no box layout, the cast gives null and Help
  // gets a row of its own.
  if (auto *row = qobject_cast<QBoxLayout *>(main->itemAt(main->count() - 1)->layout()))
    row->insertWidget(0, HelpBtn);
  else
    main->addWidget(HelpBtn, 0, Qt::AlignLeft);
  connect(HelpBtn, &QPushButton::clicked, this,
          [] { ShowHelpTopic(QStringLiteral("cv-options.html#ext")); });

  ChooseFile = [this](const QString &Title, const QString &Dir, const QString &File,
                      const QString &Filter, int FilterIndex) {
    QFileDialog dialog(this, Title, Dir);
    SetFileTypes(&dialog, Filter);
    const QStringList filters = dialog.nameFilters();
    // FilterIndex counts from 1 and the list from 0. An index outside the list leaves the dialog's
    // own first choice.
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
      dialog.selectNameFilter(filters.at(FilterIndex - 1));
    if (!File.isEmpty()) dialog.selectFile(File);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  };
}

TAddProgramsDialog::~TAddProgramsDialog() {
  // Without a settings file from Init there is nowhere to save to. The try block sits inside the
  // loop, so a failure with one history still lets the other be saved, and no exception leaves the
  // destructor.
  if (FIniName.isEmpty()) return;
  for (int i = 0; i < 2; ++i) {
    try {
      SaveHistoryList(FIniName, QLatin1String(HistorySections[i]), QString(), true,
                      ItemsOf(Boxes[i].History), DefaultHistoryLength, true);
    } catch (...) {
      // A settings file that cannot be written loses the history only.
    }
  }
}

void TAddProgramsDialog::Init(const QString &AIniName) {
  // Only the first name that is not empty counts. A later call would otherwise replace the lists
  // and lose commands added or removed since.
  if (!FIniName.isEmpty() || AIniName.isEmpty()) return;
  FIniName = AIniName;
  for (int i = 0; i < 2; ++i) {
    QStringList list;
    // A failed load is swallowed, so the dialog still opens, with whatever the list holds by then.
    try {
      LoadHistoryList(FIniName, QLatin1String(HistorySections[i]), QString(), list,
                      DefaultHistoryLength, true);
    } catch (...) {
    }
    Boxes[i].History->clear();
    Boxes[i].History->addItems(list);
    // No entry is selected at first, since the command field and not the history shows the current
    // command.
    Boxes[i].History->setCurrentIndex(-1);
  }
}

void TAddProgramsDialog::ShowProgram(int Index, const TExternalProg &Prog) {
  TProgramBox &b = Boxes[Index];
  // This must come before the flags: a changed text runs UpdateConsoleBox, which sets ShowConsole
  // by its own test. The stored flag set further down then has the last word.
  b.Command->setText(Prog.Command);
  b.Group->SetChecked(Prog.Wait & epEnabled);
  b.IgnoreTimeout->setChecked(Prog.Wait & epIgnoreTimeout);
  b.RunAsAdmin->setChecked(Prog.Wait & epRunAsAdmin);
  b.ShowConsole->setChecked(Prog.Wait & epShowConsole);
  // A time of 30 selects "Do not wait more than" with 30 seconds; 0 selects waiting for the end
  // and leaves the number in the spin box as it was.
  if (Prog.TimeoutSeconds() != 0) {
    b.WaitMax->setChecked(true);
    b.Seconds->setValue(Prog.TimeoutSeconds());
  } else {
    b.WaitEnd->setChecked(true);
  }
  UpdateWaitControls(Index);
}

void TAddProgramsDialog::ReadProgram(int Index, TExternalProg &Prog) {
  TProgramBox &b = Boxes[Index];
  Prog.Command = b.Command->text();
  // The history keeps a single quoted item without its quotes, so the same path typed with and
  // without them gives the same entry.
  const QString entry = HistoryEntryOf(Prog.Command);
  if (!entry.isEmpty()) AddToHistoryCombo(b.History, entry);
  // Has to happen before the check state is read below, so that an empty command is not stored as
  // enabled.
  if (Prog.Command.isEmpty()) b.Group->SetChecked(false);
  // This assignment replaces the whole value, so it must precede the flags that are added to it.
  // The mask keeps the seconds out of the flag bits.
  Prog.Wait = b.WaitEnd->isChecked() ? 0 : (b.Seconds->value() & epTimeoutMask);
  if (b.Group->Checked()) Prog.Wait |= epEnabled;
  if (b.IgnoreTimeout->isChecked()) Prog.Wait |= epIgnoreTimeout;
  if (b.RunAsAdmin->isChecked()) Prog.Wait |= epRunAsAdmin;
  if (b.ShowConsole->isChecked()) Prog.Wait |= epShowConsole;
}

void TAddProgramsDialog::UpdateConsoleBox(int Index) {
  const QString program = ProgramOfCommand(Boxes[Index].Command->text());
  // An empty command clears the box without asking IsConsoleProgram.
  Boxes[Index].ShowConsole->setChecked(!program.isEmpty() && IsConsoleProgram(program));
}

void TAddProgramsDialog::UpdateWaitControls(int Index) {
  TProgramBox &b = Boxes[Index];
  const bool on = b.Group->Checked();
  // Both controls matter only with a time limit. Disabling them keeps their contents, and
  // ReadProgram still stores the tick of IgnoreTimeout.
  b.Seconds->setEnabled(on && b.WaitMax->isChecked());
  b.IgnoreTimeout->setEnabled(on && b.WaitMax->isChecked());
}

void TAddProgramsDialog::StartOfSelection(int Index, QString &Dir, QString &File,
                                          int &FilterIndex) const {
  const QString own = ProgramOfCommand(Boxes[Index].Command->text());
  const QString before = ProgramOfCommand(Boxes[0].Command->text());
  // The program's own command comes first: "/opt/a/run.sh" starts in "/opt/a" with "run.sh"
  // chosen. An empty second command borrows folder and filter from the first program, but not its
  // file name. Otherwise the path given to Execute is used with the first filter.
  if (!own.isEmpty()) {
    Dir = QFileInfo(own).path();
    File = QFileInfo(own).fileName();
    FilterIndex = FilterIndexOf(own);
  } else if (Index == 1 && !before.isEmpty()) {
    Dir = QFileInfo(before).path();
    File.clear();
    FilterIndex = FilterIndexOf(before);
  } else {
    Dir = FPath;
    File.clear();
    FilterIndex = 1;
  }
}

void TAddProgramsDialog::SelectProgram(int Index) {
  QString dir, file;
  int filter = 1;
  StartOfSelection(Index, dir, file, filter);
  const QString chosen = ChooseFile(Index == 0 ? _("Select program to be executed before backup")
                                               : _("Select program to be executed after backup"),
                                    dir, file, ProgramFilter(), filter);
  if (chosen.isEmpty()) return;
  // Quotes keep a path with blanks together for ProgramOfCommand. The choice replaces the whole
  // command line, earlier arguments included.
  Boxes[Index].Command->setText(chosen.contains(u' ') ? u'"' + chosen + u'"' : chosen);
}

void TAddProgramsDialog::InsertPlaceholder(int Index) {
  TProgramBox &b = Boxes[Index];
  const QString ph = ShowPlaceholderDialog(BottomLeftPos(b.Placeholder),
                                           Index == 0 ? ptPreEx : ptPostEx, QString());
  // The text goes in at the cursor and replaces a selection. An empty result is skipped because
  // inserting it would still delete the selected text.
  if (!ph.isEmpty()) b.Command->insert(ph);
}

void TAddProgramsDialog::EditHistory(int Index) {
  QComboBox *history = Boxes[Index].History;
  QMenu menu(this);
  QAction *edit = menu.addAction(_("Edit list ..."));
  menu.addAction(_("Cancel"));
  // Closing the menu without a choice returns null and so ends here just like "Cancel".
  if (menu.exec(QCursor::pos()) != edit) return;
  // The entries are edited in a copy, and the combo box is refilled only on success. That change
  // is saved even if the dialog itself is cancelled later.
  QStringList list = ItemsOf(history);
  if (!RemoveHistoryEntries(BottomLeftPos(history), _("Edit list ..."), history->toolTip(), list))
    return;
  history->clear();
  history->addItems(list);
  history->setCurrentIndex(-1);
}

bool TAddProgramsDialog::Run(const QString &APath, TExternalProg &PreCmd, TExternalProg &PostCmd,
                             qint32 *CmdEnc) {
  FPath = APath;
  ShowProgram(0, PreCmd);
  // Brings a stored level into the spin box range: 0 shows as 1 and 300 as 255.
  speErrorLevel->setValue(qBound(1, PreCmd.ErrorLevel, 255));
  ShowProgram(1, PostCmd);
  // For the second program ErrorLevel holds a set of flags, not a least exit code as for the
  // first.
  cbSkipOnCancel->setChecked(PostCmd.ErrorLevel & epNotAfterCancel);
  cbSkipOnErrors->setChecked(PostCmd.ErrorLevel & epNotAfterErrors);
  cbSkipOnNoFiles->setChecked(PostCmd.ErrorLevel & epNotWhenNoFiles);
  cbIgnoreErrorCode->setChecked(PostCmd.ErrorLevel & epIgnoreExitCode);
  // Where the choice is not offered the box is hidden and *CmdEnc stays untouched after OK,
  // whatever its value.
  const bool offered = CmdEnc && *CmdEnc >= ceMasked;
  cbEncrypt->setVisible(offered);
  cbEncrypt->setChecked(offered && CommandsEnciphered(*CmdEnc));
  Boxes[0].Command->setFocus();
  // Nothing above writes to the caller's records, so leaving here keeps them unchanged.
  if (exec() != QDialog::Accepted) return false;
  ReadProgram(0, PreCmd);
  PreCmd.ErrorLevel = speErrorLevel->value();
  ReadProgram(1, PostCmd);
  // Built from the four boxes alone; other bits of the old value are not carried over.
  PostCmd.ErrorLevel = (cbSkipOnCancel->isChecked() ? epNotAfterCancel : 0) |
                       (cbSkipOnErrors->isChecked() ? epNotAfterErrors : 0) |
                       (cbSkipOnNoFiles->isChecked() ? epNotWhenNoFiles : 0) |
                       (cbIgnoreErrorCode->isChecked() ? epIgnoreExitCode : 0);
  if (offered) *CmdEnc = cbEncrypt->isChecked() ? ceEnciphered : ceMasked;
  return true;
}

bool TAddProgramsDialog::Execute(const QString &APath, TExternalProg &PreCmd,
                                 TExternalProg &PostCmd, qint32 &CmdEnc) {
  return Run(APath, PreCmd, PostCmd, &CmdEnc);
}

bool TAddProgramsDialog::Execute(const QString &APath, TExternalProg &PreCmd,
                                 TExternalProg &PostCmd) {
  // The null pointer makes Run hide the encryption box.
  return Run(APath, PreCmd, PostCmd, nullptr);
}

bool EditExternalPrograms(const QString &APath, TExternalProg &PreCmd, TExternalProg &PostCmd,
                          qint32 &CmdEnc) {
  // The dialog lives on the stack, so its destructor saves the histories when this function
  // returns, after the result has been determined.
  TAddProgramsDialog dialog(MainForm());
  // The histories are the user's: in the settings file, not in the
  // program folder's.
  dialog.Init(SettingsFileName);
  return dialog.Execute(APath, PreCmd, PostCmd, CmdEnc);
}
