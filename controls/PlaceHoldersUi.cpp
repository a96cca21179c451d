/*
 * Lets the user pick a placeholder by radio item and puts a placeholder into a combo box at the
 * caret last kept. The constructor builds one page per TPage; an item's index is its button id
 * and, less a page's offset, its index in the placeholder table, so item lists and tables must
 * keep the same order. Execute opens the page for the caller's type, ItemClicked may lead on to
 * another, and SelectedPlaceholder reads the page shown at OK. TPlaceholderCaret works apart from
 * the dialog: its event filter keeps the caret that Insert uses.
 */
#include "PlaceHoldersUi.h"

#include "BackupConsts.h"
#include "DialogTypes.h"
#include "ImageLoader.h"
#include "IconButtons.h"
#include "NumberEd.h"
#include "PlaceHolders.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

// Gives -1 both before the constructor has made the group and while no item is checked; callers
// treat the two alike.
int TPhRadioGroup::ItemIndex() const { return Group ? Group->checkedId() : -1; }

// An index outside the list leaves the selection as it is. Checking a button from code does not
// emit idClicked, so ItemClicked is not run by this.
void TPhRadioGroup::SetItemIndex(int Index) {
  if (Index >= 0 && Index < Items.size()) Items[Index]->setChecked(true);
}

namespace {

// The items of each page (English texts; translated when shown).
const QList<const char *> &PageItems(int Page) {
  // The position in each list is the item number that OtherItem, CycleMax, NotOffered,
  // FolderOfItem and SelectedPlaceholder count on. Inserting or moving an entry means adjusting
  // them and the placeholder tables too.
  static const QList<const char *> date = {N_("Date (e.g. 2010-12-04)"),
                                           N_("Year and week (e.g. 2009-53)"),
                                           N_("Short day of the week (e.g. Mon,Tue)"),
                                           N_("Long day of the week (e.g. Monday)"),
                                           N_("Number of day of week (Monday = 1)"),
                                           N_("Day of year (001 .. 365)"),
                                           N_("Week of year (01 .. 53)"),
                                           N_("Day of month (01 .. 31)"),
                                           N_("Week of month (1 .. 6)"),
                                           N_("Month of year (01 .. 12)"),
                                           N_("Name of month (e.g. January)"),
                                           N_("Year (e.g. 2010)"),
                                           N_("Other")};
  static const QList<const char *> time = {N_("Time (000000 .. 235959)"),
                                           N_("Hour (00 .. 23)"),
                                           N_("Minute (00 .. 59)"),
                                           N_("Alternating days:"),
                                           N_("Alternating weeks:"),
                                           N_("Alternating months:"),
                                           N_("Alternating years:"),
                                           N_("Alternating versions:"),
                                           N_("User name"),
                                           N_("Computer name"),
                                           N_("Volume name of source"),
                                           N_("Backup mode"),
                                           N_("Other")};
  // The folders are named after what a Linux user has; the folder itself
  // follows each name when the dialog is shown.
  static const QList<const char *> path = {N_("Documents"),     N_("Application settings"),
                                           N_("Home folder"),   N_("Desktop"),
                                           N_("Favorites"),     N_("Programs folder"),
                                           N_("Corvane path"),  N_("User name"),
                                           N_("Computer name"), N_("Other environment variables")};
  static const QList<const char *> system = {
      N_("Application settings"),   N_("Application data folder"),
      N_("All users profile"),      N_("Public share folder"),
      N_("Programs folder"),        N_("Program libraries"),
      N_("Program files (x86)"),    N_("Common program files (x86)"),
      N_("System application data")};
  static const QList<const char *> mail = {N_("Task name"),          N_("User name"),
                                           N_("Computer name"),      N_("Start time of action"),
                                           N_("End time of action"), N_("Duration of action"),
                                           N_("Status of action")};
  static const QList<const char *> preEx = {
      N_("Date and time"),       N_("Filename of task"), N_("Destination path"),
      N_("Name of zip archive"), N_("System directory"), N_("Backup task path"),
      N_("Corvane path"),        N_("User name"),        N_("Password")};
  // The first nine items are those of the page before backup, so both pages read
  // ExtProgPlaceholders with the same offset; the two added items are numbers 9 and 10.
  static const QList<const char *> postEx =
      preEx + QList<const char *>{N_("Log file"), N_("Backup status")};
  static const QList<const char *> buLog = {N_("Date (e.g. 2010-12-04)"),
                                            N_("Time (000000 .. 235959)"),
                                            N_("Year and week (e.g. 2009-53)"),
                                            N_("Year and month (e.g. 2019-07)"),
                                            N_("Year (e.g. 2010)"),
                                            N_("User name"),
                                            N_("Computer name"),
                                            N_("Destination path"),
                                            N_("Mount point of destination"),
                                            N_("Volume name of destination")};
  // The first seven items name no destination; the last three of the backup log do and are cut off
  // here.
  static const QList<const char *> otherLog = buLog.mid(0, 7);
  // Twelve of the thirteen date items follow the device name: "Other" stays out because this page
  // leads nowhere. Date item 0 becomes item 1 here. The lists taken over must be defined above, as
  // these statics are set up in the order written.
  static const QList<const char *> portable =
      QList<const char *>{N_("Device name")} + date.mid(0, 12);
  // Indexed by TPage, so the order here must be that of the enum.
  static const QList<const char *> *pages[TPlaceHolderDialog::PageCount] = {
      &date, &time, &path, &system, &mail, &preEx, &postEx, &buLog, &otherLog, &portable};
  return *pages[Page];
}

// The items of the path and system pages that name a folder Linux does not
// have (no favorites, no all-users profile, no separate 32-bit program
// folders): not offered. Tasks that hold them still get the stand-in.
bool NotOffered(int Page, int Item) {
  // A hidden item keeps its number, so the items behind it still meet their table entries.
  if (Page == TPlaceHolderDialog::pgPath) return Item == 4;
  if (Page == TPlaceHolderDialog::pgSystem) return Item == 2 || Item == 6 || Item == 7;
  return false;
}

// The folder a path or system item gives, "~" for the home folder; empty
// for the items that name no folder.
QString FolderOfItem(int Page, int Item) {
  const char *placeholder = nullptr;
  // Items 7 and 8 of the path page are the user and computer name and item 9 leads on, so the
  // folders end at 6.
  if (Page == TPlaceHolderDialog::pgPath && Item <= 6) placeholder = PathPlaceholders[Item];
  if (Page == TPlaceHolderDialog::pgSystem && Item < SystemPlaceholderCount)
    placeholder = SystemPlaceholders[Item];
  if (!placeholder) return {};
  QString folder = ReplacePathPlaceholders(QString::fromLatin1(placeholder));
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  // The home folder is cut off only as a whole path component: with a home of /home/ab,
  // /home/ab/Documents/ becomes ~/Documents, while /home/abc stays in full. The loop above removes
  // trailing slashes but leaves a lone "/" standing.
  const QString home = QDir::homePath();
  if (folder == home) return QStringLiteral("~");
  if (folder.startsWith(home + QLatin1Char('/')))
    folder = QStringLiteral("~") + folder.mid(home.size());
  return folder;
}

// In the order of TPage. They are not drawn as titles; the constructor gives them to the sheets as
// accessible names.
const char *const PageCaptions[TPlaceHolderDialog::PageCount] = {
    N_("Date and time"),
    N_("Time"),
    N_("File path:"),
    N_("System"),
    N_("Mail subject"),
    N_("External programs before backup"),
    N_("External programs after backup"),
    N_("Log file"),
    N_("Other logs"),
    N_("Portable devices")};

// The item that leads to another page, per page (-1: none).
constexpr int OtherItem[TPlaceHolderDialog::PageCount] = {12, 12, 9, -1, -1, 0, 0, -1, -1, -1};

// The greatest cycle length of the alternating items 3 to 7 of the time page.
constexpr int CycleMax[5] = {366, 53, 12, 99, 999};

// The time and system pages are missing here because no type opens them directly; they are reached
// through an "Other" item. The return at the end serves a value outside the enumerators.
TPlaceHolderDialog::TPage PageOf(TPhType pt) {
  switch (pt) {
    case ptTime: return TPlaceHolderDialog::pgDate;
    case ptPath: return TPlaceHolderDialog::pgPath;
    case ptMail: return TPlaceHolderDialog::pgMail;
    case ptPreEx: return TPlaceHolderDialog::pgPreEx;
    case ptPostEx: return TPlaceHolderDialog::pgPostEx;
    case ptBuLog: return TPlaceHolderDialog::pgBuLog;
    case ptOtherLog: return TPlaceHolderDialog::pgOtherLog;
    case ptPortable: return TPlaceHolderDialog::pgPortable;
  }
  return TPlaceHolderDialog::pgDate;
}

// The same range is the base for CycleMax: item 3 uses entry 0, item 7 entry 4.
bool IsAlternating(int Item) { return Item >= 3 && Item <= 7; }

}  // namespace

TPlaceHolderDialog::TPlaceHolderDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("PlaceHolderDialog"));
  setWindowTitle(_("Insert placeholder"));
  imlGlyphs = new TSvgIconList({QStringLiteral("ok"), QStringLiteral("cancel")}, 16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlGlyphs});

  auto *main = new QVBoxLayout(this);
  PageControl = new QStackedWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  main->addWidget(PageControl);
  for (int page = 0; page < PageCount; ++page) {
    auto *sheet = new QWidget(PageControl);
    sheet->setObjectName(QStringLiteral("ts%1").arg(page));
    sheet->setAccessibleName(_(PageCaptions[page]));
    auto *sheetLayout = new QVBoxLayout(sheet);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    TPhRadioGroup &g = Groups[page];
    g.Box = new QGroupBox(_("Placeholder for"), sheet);
    g.Box->setObjectName(QStringLiteral("rgPage%1").arg(page));
    g.Group = new QButtonGroup(g.Box);
    auto *items = new QVBoxLayout(g.Box);
    const QList<const char *> &texts = PageItems(page);
    for (int i = 0; i < texts.size(); ++i) {
      QString text = _(texts[i]);
      // The folder is looked up when the dialog is built, so the text shows what the placeholder
      // gives for this user, such as "Desktop (~/Desktop)".
      if (const QString folder = FolderOfItem(page, i); !folder.isEmpty())
        text += QStringLiteral(" (%1)").arg(folder);
      auto *rb = new QRadioButton(text, g.Box);
      rb->setObjectName(QStringLiteral("rb%1_%2").arg(page).arg(i));
      // Hidden rather than left out: the button must still be in Items and in the group, or
      // Items[i] would no longer be the button with id i.
      if (NotOffered(page, i)) rb->hide();
      g.Group->addButton(rb, i);
      g.Items << rb;
      items->addWidget(rb);
    }
    sheetLayout->addWidget(g.Box);
    sheetLayout->addStretch(1);
    PageControl->addWidget(sheet);
    connect(g.Group, &QButtonGroup::idClicked, this,
            [this, page](int id) { ItemClicked(TPage(page), id); });
  }

  // The cycle length of the alternating placeholders, beside their item.
  // The up/down buttons come first, so that they go before their edit when
  // the dialog is freed (they watch the edit's events).
  QGroupBox *timeBox = Groups[pgTime].Box;
  udCycle = new TNumUpDown(timeBox);
  udCycle->setObjectName(QStringLiteral("udCycle"));
  reCycle = new TRangeEdit(timeBox);
  reCycle->setObjectName(QStringLiteral("reCycle"));
  reCycle->SetMinValue(2);
  reCycle->SetMaxValue(CycleMax[0]);
  reCycle->SetValue(2);
  reCycle->setFixedWidth(ScaleToFormDpi(48, this));
  udCycle->SetAssociate(reCycle);
  reCycle->hide();
  udCycle->hide();
  // The edit is not in the box's layout, so the size hint does not count it. Of the 90 added, the
  // gap set in PlaceCycleEdit takes 10 and the edit 48, which leaves 32 for the up/down buttons.
  timeBox->setMinimumWidth(timeBox->sizeHint().width() + ScaleToFormDpi(90, this));

  pnButtons = new QWidget(this);
  pnButtons->setObjectName(QStringLiteral("pnButtons"));
  auto *buttons = new QHBoxLayout(pnButtons);
  buttons->setContentsMargins(0, 0, 0, 0);
  btnOk = NewDialogButton(pnButtons, "btnOk", _("OK"), imlGlyphs, 0, mrOk);
  btnOk->SetDefault(true);
  btnCancel = NewDialogButton(pnButtons, "btnCancel", _("Cancel"), imlGlyphs, 1, mrCancel);
  btnCancel->SetCancel(true);
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  main->addWidget(pnButtons);
  // Whichever way a page comes up, the dialog takes its size.
  connect(PageControl, &QStackedWidget::currentChanged, this, [this] {
    PlaceCycleEdit();
    FitToPage();
  });
}

TPlaceHolderDialog::TPage TPlaceHolderDialog::ActivePage() const {
  return TPage(PageControl->currentIndex());
}

void TPlaceHolderDialog::ShowPage(TPage Page, int Item) {
  // A change of page already runs PlaceCycleEdit and FitToPage through currentChanged, but with
  // the item selected before. Both are called again below because the item is set after that, and
  // because no signal comes when the page was already the current one.
  PageControl->setCurrentIndex(Page);
  Groups[Page].SetItemIndex(Item);
  PlaceCycleEdit();
  FitToPage();
}

// Works in two steps: a stacked widget leaves pages with the policy Ignored out of its size hint,
// so just the active page counts, and then the height is fixed at 1.05 times that of the box. A
// box of 200 gives 210. The policies must be set for the whole stack each time, since the page
// left before still has Preferred.
void TPlaceHolderDialog::FitToPage() {
  // The page control takes the height of the page shown, not of the largest.
  for (int page = 0; page < PageCount; ++page)
    PageControl->widget(page)->setSizePolicy(
        page == ActivePage() ? QSizePolicy::Preferred : QSizePolicy::Ignored,
        page == ActivePage() ? QSizePolicy::Preferred : QSizePolicy::Ignored);
  const QGroupBox *box = Groups[ActivePage()].Box;
  PageControl->setFixedHeight(qRound(box->sizeHint().height() * 1.05));
  PageControl->setMinimumWidth(box->sizeHint().width());
  adjustSize();
}

// Shows the cycle edit beside the selected alternating item, or hides it on other pages and items.
// It must run after each change of page or item, since nothing else moves the edit.
void TPlaceHolderDialog::PlaceCycleEdit() {
  const int item = Groups[pgTime].ItemIndex();
  if (ActivePage() != pgTime || !IsAlternating(item)) {
    reCycle->hide();
    udCycle->hide();
    return;
  }
  reCycle->SetMaxValue(CycleMax[item - 3]);
  // A value too great for the new item is cut to its limit: 40 days become 12 on a change to
  // months (item 5, CycleMax[2]). Going back to days keeps the 12.
  if (reCycle->Value() > CycleMax[item - 3]) reCycle->SetValue(CycleMax[item - 3]);
  QRadioButton *rb = Groups[pgTime].Items[item];
  // The layout may still be pending when the page has just come up; without this the button's
  // position below could be an old one.
  Groups[pgTime].Box->layout()->activate();
  reCycle->move(rb->x() + rb->sizeHint().width() + ScaleToFormDpi(10, this),
                rb->y() + (rb->height() - reCycle->sizeHint().height()) / 2);
  reCycle->show();
  udCycle->show();
  udCycle->SetAssociate(reCycle);
}

// Date and time lead to each other, path leads to system, and the pages for external programs lead
// to date. There is no item back to the path or program pages.
void TPlaceHolderDialog::ItemClicked(TPage Page, int Item) {
  if (Item == OtherItem[Page]) {
    switch (Page) {
      case pgDate: ShowPage(pgTime, 0); return;
      case pgTime: ShowPage(pgDate, 0); return;
      case pgPath: ShowPage(pgSystem, 0); return;
      case pgPreEx:
      case pgPostEx: ShowPage(pgDate, 0); return;
      default: break;
    }
  }
  if (Page == pgTime) PlaceCycleEdit();
}

QString TPlaceHolderDialog::SelectedPlaceholder() {
  const TPage page = ActivePage();
  const int i = Groups[page].ItemIndex();
  // Turns the item number into a table index. Anything outside 0 to Count - 1 gives an empty
  // string, which covers no selection (-1) as well as the "Other" items: item 12 of the date page
  // fails against a count of 12.
  const auto from = [i](const char *const *Table, int Count, int Offset = 0) {
    const int k = i - Offset;
    return k >= 0 && k < Count ? QString::fromLatin1(Table[k]) : QString();
  };
  switch (page) {
    case pgDate: return from(DatePlaceholders, 12);
    case pgTime: {
      QString p = from(TimePlaceholders, TimePlaceholderCount);
      // The table entry holds a "?" where the cycle length belongs; with 3 in the edit it is
      // replaced by "3".
      if (IsAlternating(i)) p.replace(QLatin1Char('?'), QString::number(reCycle->Value()));
      return p;
    }
    case pgPath: return from(PathPlaceholders, 9);
    case pgSystem: return from(SystemPlaceholders, 9);
    case pgMail: return from(MailPlaceholders, 7);
    // Item 0 leads to the date page and has no table entry, hence the offset 1: item 1 reads entry
    // 0 and item 8 reads entry 7.
    case pgPreEx: return from(ExtProgPlaceholders, 8, 1);
    case pgPostEx: return from(ExtProgPlaceholders, 10, 1);
    case pgBuLog: return from(LogPlaceholders, 10);
    case pgOtherLog: return from(LogPlaceholders, 7);
    case pgPortable: return from(PortablePlaceholders, PortablePlaceholderCount);
    default: return {};
  }
}

// The page shown at OK decides the result, not the one opened for pt. An empty string means
// nothing to insert: the dialog was cancelled, or the selected item has no table entry.
QString TPlaceHolderDialog::Execute(QPoint APos, TPhType pt, const QString &AAction) {
  const TPage page = PageOf(pt);
  if (pt == ptMail) Groups[pgMail].Box->setTitle(_("Placeholder for") + QLatin1Char(' ') + AAction);
  reCycle->SetValue(2);
  // The program pages start at item 1 because item 0 is the one that leads to another page. This
  // also gives the dialog its size, so it comes before PlaceForm.
  ShowPage(page, page == pgPreEx || page == pgPostEx ? 1 : 0);
  PlaceForm(this, APos);
  if (exec() != mrOk) return {};
  return SelectedPlaceholder();
}

// A new dialog for each call, so no selection, caption or cycle length is carried over from the
// last one.
QString ShowPlaceholderDialog(QPoint APos, TPhType pt, const QString &AAction) {
  TPlaceHolderDialog dlg;
  return dlg.Execute(APos, pt, AAction);
}

// Box must be editable already when this is made: the line edit it has now is the one watched, and
// one set later gets no filter.
TPlaceholderCaret::TPlaceholderCaret(QComboBox *Box)
    : QObject(Box), FBox(Box), FBoxObject(Box), FEditObject(Box->lineEdit()) {
  Box->installEventFilter(this);
  if (QLineEdit *edit = Box->lineEdit()) edit->installEventFilter(this);
}

void TPlaceholderCaret::Insert(const QString &Placeholder) {
  QLineEdit *edit = FBox->lineEdit();
  if (!edit) return;
  // A kept caret of 3 in "backup" puts the placeholder between "bac" and "kup"; 0 puts it at the
  // end. Setting the position also drops a selection, so insert replaces no text.
  edit->setCursorPosition(FCaret > 0 ? FCaret : int(edit->text().size()));
  edit->insert(Placeholder);
  FCaret = 0;
}

bool TPlaceholderCaret::eventFilter(QObject *Watched, QEvent *Event) {
  // A box or line edit that is being destroyed is no longer one for
  // qobject_cast: nothing is called on it then.
  QLineEdit *edit = nullptr;
  if (Watched == FEditObject) {
    edit = qobject_cast<QLineEdit *>(Watched);
  } else if (Watched == FBoxObject) {
    if (auto *box = qobject_cast<QComboBox *>(Watched)) edit = box->lineEdit();
  }
  if (edit) {
    switch (Event->type()) {
      case QEvent::FocusIn:
      case QEvent::Enter: FCaret = 0; break;
      case QEvent::FocusOut:
      case QEvent::Leave:
        // Leaving often comes as two events, the mouse first and the focus after it. The first
        // position kept stays, so the second event cannot overwrite it.
        if (FCaret == 0) FCaret = edit->cursorPosition();
        break;
      case QEvent::KeyRelease: FCaret = edit->cursorPosition(); break;
      default: break;
    }
  }
  // The base class returns false, so the box and its edit still get the events watched here.
  return QObject::eventFilter(Watched, Event);
}
