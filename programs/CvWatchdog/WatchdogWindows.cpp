/*
 * Holds the small windows and widgets around the main window: a countdown clock, a read-only view
 * of a filter, a splash window, a self-closing hint and a list picker, plus a few helpers. The
 * dialogs build their controls once in the constructor; their execute or show methods then refill
 * them, so one instance can be used again with new data. The clock keeps its state as an angle in
 * whole degrees and converts to and from the caller's units at its edges. Hints share one window,
 * and status texts reach the open information box through a pointer held in this unit.
 */
#include "WatchdogWindows.h"

#include "WatchdogTask.h"

#include "CvUtils.h"
#include "InfoDlg.h"
#include "TrayIcons.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

// ---- The clock ----------------------------------------------------------------------

ClockProgress::ClockProgress(QWidget *Parent) : TCustomProgress(Parent) {
  FInterval = 100;
  FBarColor = clBlack;
  FBackColor = clWhite;
  resize(26, 26);
  setMinimumSize(26, 26);
}

void ClockProgress::Reset() {
  FAngle = 0;
  FToggle = true;
  update();
}

// The angle is the stored value, so a position read back is rounded to whole degrees. With an
// interval of 3600, SetPosition(5) gives 0.5, stored as 1 degree, and this returns 10.
int ClockProgress::Position() const {
  return FInterval <= 0 ? 0 : int(std::llround(double(FAngle) * FInterval / 360.0));
}

void ClockProgress::SetPosition(int Value) {
  if (FInterval <= 0) return;
  // Widened to 64 bits before the multiplication, which could overflow an int for large values.
  // With an interval of 100, a value of 25 becomes 90 degrees.
  const int angle = int(std::llround(double(qint64(Value) * 360) / FInterval));
  // With long intervals many steps fall on the same degree, and these cost no repaint.
  if (angle == FAngle) return;
  FAngle = angle;
  update();
}

void ClockProgress::SetFlat(bool Value) {
  FFlat = Value;
  update();
}

void ClockProgress::paintEvent(QPaintEvent *) {
  // A full turn is closed here, at painting time, and not in SetPosition. The angle restarts at 0
  // and the colours swap, so the face keeps the colour it has just been filled with and the next
  // turn covers it with the other one. Any excess over 360 is dropped.
  if (FAngle >= 360) {
    FAngle = 0;
    FToggle = !FToggle;
  }
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int h = qMin(height(), width());
  const QPalette &pal = palette();
  if (FFlat) {
    p.setPen(pal.color(QPalette::Shadow));
    p.setBrush(pal.color(QPalette::Button));
    p.drawEllipse(0, 0, h - 1, h - 1);
  } else {
    // The raised style draws a dark ring and a light one shifted by a pixel, which gives the rim
    // its depth.
    p.setPen(pal.color(QPalette::Shadow));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(0, 0, h - 2, h - 2);
    p.setPen(pal.color(QPalette::Light));
    p.drawEllipse(1, 1, h - 2, h - 2);
  }
  // The largest odd number below the height.
  int d = h - 1;
  if (d % 2 == 0) --d;
  const QRect face(1, 1, d - 1, d - 1);
  const QColor first = TColorToQColor(FToggle ? FBarColor : FBackColor);
  const QColor second = TColorToQColor(FToggle ? FBackColor : FBarColor);
  p.setPen(Qt::NoPen);
  if (FAngle > 0) {
    p.setBrush(first);
    p.drawEllipse(face);
  }
  // The part not yet elapsed, from the angle on to twelve o'clock.
  p.setBrush(second);
  // Qt counts angles in sixteenths of a degree, from three o'clock and counter-clockwise, hence
  // the 90 and the negative span. At 90 degrees elapsed the pie starts at three o'clock and runs
  // 270 degrees clockwise to twelve.
  p.drawPie(face, (90 - FAngle) * 16, -(360 - FAngle) * 16);
}

// ---- The filter window ------------------------------------------------------------------

QStringList SplitFilterText(const QString &Text) {
  QStringList parts;
  QString part;
  bool quoted = false;
  for (const QChar c : Text) {
    if (c == QLatin1Char('"')) {
      quoted = !quoted;
      continue;
    }
    if (!quoted && (c == QLatin1Char('|') || c == QLatin1Char(' '))) {
      if (!part.isEmpty()) parts << part;
      part.clear();
      continue;
    }
    part += c;
  }
  if (!part.isEmpty()) parts << part;
  return parts;
}

FilterSettingsDialog::FilterSettingsDialog(QWidget *Parent) : QDialog(Parent) {
  setWindowTitle(_("Selection for subdirectories and files"));
  auto *layout = new QVBoxLayout(this);
  // The label and list pointers are passed by reference, so the helper fills the dialog's own
  // fields. It returns the grid so that a caller can add rows below the two lists.
  const auto group = [&](const QString &Title, QLabel *&A, QListWidget *&ListA, QLabel *&B,
                         QListWidget *&ListB) {
    auto *box = new QGroupBox(Title, this);
    auto *grid = new QGridLayout(box);
    A = new QLabel(box);
    B = new QLabel(box);
    ListA = new QListWidget(box);
    ListB = new QListWidget(box);
    grid->addWidget(A, 0, 0);
    grid->addWidget(B, 0, 1);
    grid->addWidget(ListA, 1, 0);
    grid->addWidget(ListB, 1, 1);
    layout->addWidget(box);
    return grid;
  };
  group(_("Monitor all subdirectories"), laSubDirs, lbSubDirs, laDirFilt, lbDirFilt);
  QGridLayout *files = group(_("Monitor all files"), laFileFilt, lbFileFilt, laFileExt, lbFileExt);
  laRegular = new QLabel(_("Use filter as regular expression"), this);
  files->addWidget(laRegular, 2, 0);
  lbFileExt->setFlow(QListView::TopToBottom);
  lbFileExt->setWrapping(true);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

// Fills every control from the filter, clearing each list first because the dialog may be used
// again. One flag, IncludeSubDirs, sets the wording for both the directory list and the directory
// filter. When Modal is false the contents are only refreshed and showing the dialog is left to
// the caller.
void FilterSettingsDialog::Execute(const TMonFilter &Filter, bool Modal) {
  const bool incl = Filter.IncludeSubDirs;
  laSubDirs->setText(incl ? _("included in this list") : _("not included in this list"));
  laDirFilt->setText(incl ? _("matching these filter conditions")
                          : _("not matching these filter conditions"));
  lbSubDirs->clear();
  lbSubDirs->addItems(Filter.SubDirList.Items());
  lbDirFilt->clear();
  lbDirFilt->addItems(SplitFilterText(Filter.SubDirFilter.Filter()));
  laFileExt->setText(Filter.IncludeExts ? _("matching these file types")
                                        : _("not matching these file types"));
  lbFileExt->clear();
  lbFileExt->addItems(Filter.ExtList.Items());
  const TTextFilter &f = Filter.FileFilter;
  laRegular->setVisible(f.Regular());
  lbFileFilt->clear();
  if (f.Mode() == fmOff) {
    lbFileFilt->addItem(_("All files"));
  } else {
    // This first row serves as a heading for the filter parts listed after it.
    lbFileFilt->addItem(SafeFormat(f.Mode() == fmInclude ? _("only %s") : _("all except %s"),
                                   {QStringLiteral(":")}));
    lbFileFilt->addItems(SplitFilterText(f.Filter()));
  }
  if (Modal) exec();
}

// ---- The splash window ------------------------------------------------------------------

StartScreen::StartScreen(QWidget *Parent) : QWidget(Parent, Qt::SplashScreen) {
  auto *layout = new QVBoxLayout(this);
  auto *logo = new QLabel(QStringLiteral("CvWatchdog"), this);
  QFont big = logo->font();
  big.setPointSize(big.pointSize() * 3);
  big.setBold(true);
  logo->setFont(big);
  logo->setAlignment(Qt::AlignCenter);
  layout->addWidget(logo);
  lblVers = new QLabel(this);
  lblVers->setAlignment(Qt::AlignCenter);
  layout->addWidget(lblVers);
  setMinimumSize(400, 175);
}

// Returns at once and leaves the window open; closing it is up to the caller.
void StartScreen::ShowMsg(const QString &VersInfo) {
  lblVers->setText(VersInfo);
  PlaceForm(this, QPoint(-1, 0));
  show();
}

// ---- The hint window -----------------------------------------------------------------

HintWindow::HintWindow(QWidget *Parent) : QDialog(Parent) {
  auto *layout = new QGridLayout(this);
  imgIcon = new QLabel(this);
  stInfo = new QLabel(this);
  stInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(imgIcon, 0, 0, Qt::AlignTop);
  layout->addWidget(stInfo, 0, 1);
  auto *close = new QPushButton(_("Close"), this);
  layout->addWidget(close, 1, 1, Qt::AlignRight);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  Timer = new QTimer(this);
  Timer->setSingleShot(true);
  Timer->setInterval(5000);
  connect(Timer, &QTimer::timeout, this, &QDialog::close);
}

// An empty hint changes nothing, so a hint already on show stays. Delay is in seconds; with 0 or
// less the window stays until it is closed by hand.
void HintWindow::Execute(QPoint APos, TMsgDlgType HintType, const QString &ATitle,
                         const QString &AHint, int Delay) {
  if (AHint.isEmpty()) return;
  setWindowTitle(ATitle);
  FHint = AHint;
  stInfo->setText(AHint);
  if (HintType == mtCustom) {
    imgIcon->hide();
  } else {
    // Indexed by the message type, so the order must follow that of TMsgDlgType. Values above 3
    // get the question icon.
    static const QStyle::StandardPixmap icons[] = {
        QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
        QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion};
    imgIcon->setPixmap(style()->standardIcon(icons[qMin<int>(HintType, 3)]).pixmap(32, 32));
    imgIcon->show();
  }
  // A countdown left from an earlier hint would otherwise close the new one too soon.
  Timer->stop();
  if (Delay > 0) {
    Timer->setInterval(Delay * 1000);
    Timer->start();
  }
  adjustSize();
  PlaceForm(this, APos);
  show();
}

void ShowHintWindow(QPoint APos, TMsgDlgType HintType, const QString &ATitle, const QString &AHint,
                    int Delay) {
  // A new hint replaces the one on show instead of opening a second window. The guarded pointer
  // turns null if the window is destroyed, and the next call then creates another.
  static QPointer<HintWindow> window;
  if (!window) window = new HintWindow;
  window->Execute(APos, HintType, ATitle, AHint, Delay);
}

// ---- The selection dialog -----------------------------------------------------------------

SelectListItemDialog::SelectListItemDialog(QWidget *Parent) : QDialog(Parent) {
  setWindowTitle(_("Select item from list"));
  auto *layout = new QVBoxLayout(this);
  lbDesc = new QLabel(this);
  lbxStringList = new QListWidget(this);
  layout->addWidget(lbDesc);
  layout->addWidget(lbxStringList);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The double click has already made the item current, so Execute returns its row as with OK.
  connect(lbxStringList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  layout->addWidget(buttons);
}

// Returns the chosen row, counted from 0, or -1 on cancel. Confirming an empty list gives -1 too,
// as no row is current.
int SelectListItemDialog::Execute(QPoint APos, const QString &Title, const QString &Desc,
                                  const QStringList &List) {
  setWindowTitle(Title);
  lbDesc->setText(Desc);
  lbxStringList->clear();
  lbxStringList->addItems(List);
  if (!List.isEmpty()) lbxStringList->setCurrentRow(0);
  PlaceForm(this, APos);
  if (exec() != QDialog::Accepted) return -1;
  return lbxStringList->currentRow();
}

// ---- Helpers -----------------------------------------------------------------------

namespace {
// Does not own the box. It becomes null when the box is destroyed, after which ShowInfoStatus does
// nothing.
QPointer<TShowInfoDialog> OpenInfoBox;
}

void SetOpenInfoBox(TShowInfoDialog *Box) { OpenInfoBox = Box; }

void ShowInfoStatus(const QString &TimeStatus, const QString &FileStatus) {
  if (OpenInfoBox) OpenInfoBox->ShowStatus(TimeStatus, FileStatus);
}

// False means that there is no such icon. An empty tip keeps the present one and still counts as
// success; longer tips are cut to 127 characters.
bool SetTrayIconTip(QObject *Wnd, int Id, const QString &Tip) {
  if (!TrayIcon(Wnd, Id)) return false;
  if (!Tip.isEmpty()) TrayIcon(Wnd, Id)->setToolTip(Tip.left(127));
  return true;
}

// Label is overwritten in either case, and is empty when the result is false.
bool TryGetPathVolumeLabel(const QString &Path, QString &Label) {
  Label = GetPathVolumeLabel(Path);
  return !Label.isEmpty();
}
