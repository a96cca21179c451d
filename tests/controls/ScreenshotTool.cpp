// Shows the message box and a window of controls and saves pictures of
// them, for a person to look at (tests/controls/make-screenshots runs it
// under Xvfb). Arguments: output folder, "light" or "dark", and optionally
// "-design:plain" for the archived icon style.
#include "HistoryList.h"
#include "ImageLoader.h"
#include "InputString.h"
#include "MemoDlg.h"
#include "NewPwdDlg.h"
#include "PwdDlg.h"
#include "SelectDlg.h"
#include "SelectFilesDlg.h"
#include "TextEntryDlg.h"
#include "TextFilter.h"
#include "ProgressWindow.h"
#include "Indicators.h"
#include "IconButtons.h"
#include "NumberEd.h"
#include "ProgressBars.h"
#include "ShowMessageDlg.h"
#include "StyleUtils.h"
#include "SvgIconList.h"
#include "ScreenshotSupport.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace {

// Short name for the shared function, which also lets the window handle its pending events before
// the picture is taken.
void save(QWidget *w, const QString &file) { SaveScreenshot(w, file); }

// Saves the next modal dialog that shows up as File and closes it.
void shootNext(const QString &File) {
  // The timer has to be started before the call that opens the dialog, since that call blocks; it
  // then fires in the dialog's own event loop, half a second later, when the window has been
  // painted. One timer serves one dialog, so each modal call needs its own shootNext in front of
  // it. File is captured by value because this function has returned by then.
  QTimer::singleShot(500, [File] {
    if (QWidget *dlg = QApplication::activeModalWidget()) {
      save(dlg, File);
      // The cast holds only for windows derived from QDialog. Closing comes after saving, as done
      // hides the window. Its result 0 is QDialog::Rejected, so the opening call sees a dialog
      // that was not confirmed.
      static_cast<QDialog *>(dlg)->done(0);
    }
  });
}

}  // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  // Without an argument the pictures go to the current directory.
  const QString out = args.value(1, QStringLiteral("."));
  QDir().mkpath(out);
  // Needs the application object, because the image folder is found from the application's
  // directory. It runs before the first window is built, so that style and icons are in place for
  // the whole run.
  const QString suffix =
      PrepareScreenshotStyle(args, {QStringLiteral("dialogs"), QStringLiteral("default")});

  // The message box.
  QTimer::singleShot(500, [&] {
    // out and suffix are captured by reference, which works because they live in main until the
    // program ends.
    if (QWidget *box = QApplication::activeModalWidget()) {
      save(box, out + QStringLiteral("/msgbox-") + suffix + QStringLiteral(".png"));
      static_cast<QDialog *>(box)->done(0);
    }
  });
  ConfirmYesNoMsgAt({100, 100},
                    QStringLiteral("Save changes|The task \"Documents\" was changed.\r\n"
                                   "Save the changes before closing?"),
                    mbYes, dmPrimary);

  // The input, selection and password dialogs.
  const auto name = [&](const char *dialog) {
    // With the folder "shots" and the suffix "dark-plain", name("memodlg") gives
    // "shots/memodlg-dark-plain.png".
    return out + QLatin1Char('/') + QLatin1String(dialog) + QLatin1Char('-') + suffix +
           QStringLiteral(".png");
  };
  QString text = QStringLiteral("Weekly backup of the documents");
  shootNext(name("inputstring"));
  EditString({100, 100}, QString(), QStringLiteral("Name of the task:"), text);
  {
    // The block ends the life of this dialog before the next one is opened for its picture.
    TextEntryDialog two;
    QString a = QStringLiteral("backup"), b = QStringLiteral("*.tmp");
    TSwitchMode sw = tsOn;
    shootNext(name("textdlg"));
    two.Execute({100, 100}, QStringLiteral("Filter"), QStringLiteral("Directory:"),
                QStringLiteral("Mask:"), QStringLiteral("Include subdirectories"), a, b, sw);
  }
  QString comma = QStringLiteral("Documents,\"My Pictures\",Music");
  shootNext(name("memodlg"));
  EditCommaText({100, 100}, QStringLiteral("Description"),
                QStringLiteral("Description for backup task:"), comma);
  shootNext(name("selectdlg"));
  SelectOptionAt({100, 100}, QString(), QStringLiteral("The task was started from a shortcut."),
                 mtConfirmation, {}, {QStringLiteral("Start"), QStringLiteral("Edit")},
                 QStringLiteral("Do not ask again"));
  {
    TTextFilter filter;
    shootNext(name("selectfiles"));
    SelectFilesAt({100, 100}, QCoreApplication::applicationDirPath(), filter);
  }
  QString pwd = QStringLiteral("Tr0ub4dor&3");
  shootNext(name("newpwd"));
  GetNewPasswordAt({100, 100}, QStringLiteral("Encryption password"), pwd, true, true, 8);
  int mode = EncMode256;
  shootNext(name("pwddlg"));
  QueryPasswordEx({100, 100}, QStringLiteral("Encrypted backup"),
                  QStringLiteral("The backup is encrypted.\r\nEnter its password:"), true, true,
                  pwd, mode);

  // A window with bars, lamps, buttons and edits.
  QWidget w;
  w.setWindowTitle(QStringLiteral("Controls"));
  // A layout set on a window makes that window the parent of the widgets added to it. The controls
  // created with new below are therefore deleted together with w.
  auto *grid = new QGridLayout(&w);
  // The order of the names fixes the image indexes used further down: 0 is ok, 1 cancel, 2 folder
  // and 3 b-pause. A name inserted in the middle would shift the pictures of the buttons.
  TSvgIconList glyphs({QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("folder"),
                       QStringLiteral("b-pause")},
                      24);
  LoadDefaultSvgIcons({&glyphs});
  auto *normal = new TNewProgressBar;
  normal->SetPosition(60);
  normal->setMinimumSize(300, 14);
  auto *moving = new TNewProgressBar;
  // Gets no position, since this bar stands for work of unknown length.
  moving->SetStyle(npsContinuous);
  moving->setMinimumSize(300, 14);
  auto *stripes = new TCustomProgress;
  stripes->setMinimumSize(300, 14);
  grid->addWidget(new QLabel(QStringLiteral("Current file: 60 %")), 0, 0);
  // Column 0 holds the labels. The bars span columns 1 to 3, which the indicators and buttons
  // below use one by one.
  grid->addWidget(normal, 0, 1, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Unknown length:")), 1, 0);
  grid->addWidget(moving, 1, 1, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Stripes:")), 2, 0);
  grid->addWidget(stripes, 2, 1, 1, 3);
  auto *spot = new TSpotIndicator;
  spot->SetIndicate(true);
  spot->setFixedSize(16, 16);
  // Stays in its initial state, next to the one switched on, so that the picture shows both.
  auto *spotOff = new TSpotIndicator;
  spotOff->setFixedSize(16, 16);
  auto *lamp = new TLamp;
  lamp->setFixedSize(16, 16);
  grid->addWidget(new QLabel(QStringLiteral("Indicators:")), 3, 0);
  grid->addWidget(spot, 3, 1);
  grid->addWidget(spotOff, 3, 2);
  grid->addWidget(lamp, 3, 3);
  auto *edit = new TRangeEdit(&w);
  edit->SetMaxValue(255);
  edit->SetValue(128);
  auto *combo = new THistoryCombo(&w);
  combo->AssignList({QStringLiteral("ftp.example.org"), QStringLiteral("backup.local")});
  combo->setEditText(QStringLiteral("ftp.example.org"));
  auto *ud = new TNumUpDown(&w);
  ud->SetAssociate(edit);
  ud->setFixedWidth(16);
  auto *editRow = new QHBoxLayout;
  // Without spacing the up-down sits right against its edit, and the two look like one control.
  // The row has no parent until addLayout hands it to the grid.
  editRow->setSpacing(0);
  editRow->addWidget(edit);
  editRow->addWidget(ud);
  grid->addWidget(new QLabel(QStringLiteral("Buffer (kB):")), 4, 0);
  grid->addLayout(editRow, 4, 1);
  grid->addWidget(combo, 4, 2, 1, 2);
  auto *ok = new IconButton(QStringLiteral("&OK"));
  ok->SetImages(&glyphs);
  ok->SetImageIndex(0);
  ok->SetLayout(blGlyphLeft);
  ok->SetDefault(true);
  auto *cancel = new IconButton(QStringLiteral("Cancel"));
  cancel->SetImages(&glyphs);
  cancel->SetImageIndex(1);
  cancel->SetLayout(blGlyphLeft);
  auto *disabled = new IconButton(QStringLiteral("Pause"));
  disabled->SetImages(&glyphs);
  disabled->SetImageIndex(3);
  disabled->SetLayout(blGlyphLeft);
  // Disabled to show how the glyph and the caption look in that state.
  disabled->setEnabled(false);
  auto *speed = new IconSpeedButton;
  speed->SetImages(&glyphs);
  speed->SetImageIndex(2);
  speed->SetCaption(QStringLiteral("Folder"));
  speed->setFixedSize(70, 56);
  grid->addWidget(speed, 5, 0);
  grid->addWidget(disabled, 5, 1);
  grid->addWidget(ok, 5, 2);
  grid->addWidget(cancel, 5, 3);
  // Keeps clear of the screen edge, because SaveScreenshot grabs four pixels beyond the frame on
  // each side.
  w.move(100, 100);
  w.show();

  // The progress window during a run: a file being copied and verified.
  QObject owner;
  // Declared after owner and so destroyed before it; the object passed to ShowProgress outlives
  // the window.
  ProgressWindow progress;
  progress.ShowProgress(&owner, QStringLiteral("Documents"), QStringLiteral("Weekly backup"),
                        QStringLiteral("/media/backup/Documents"),
                        {poBackup, poPause, poMinimize, poAction}, 0, false, false);
  progress.SetSourceType(ssDir);
  progress.SetAction(acCopy);
  progress.SetPrompt(QStringLiteral("/home/user/Documents/Letters/2026/offer.odt"));
  progress.SetStepAmount(3 << 20);
  progress.SetStepProgress(45);
  progress.SetTotalProgress(62);
  progress.SetSpeed(QStringLiteral("38.5 MB/s"));
  progress.SetTotalAmount(QStringLiteral("1.24 GB"));
  // 3 * 60 + 17 is 197 seconds, so 197000 milliseconds are passed, shown as three minutes and 17
  // seconds.
  progress.SetElapsedTime((3 * 60 + 17) * 1000LL);
  progress.WriteStatus(0, QStringLiteral("Files copied: 1,204"));
  progress.UpdateView();
  progress.move(100, 100);

  // These windows are not modal, so their timer fires in app.exec below. The delay gives them time
  // to be painted and the moving bars time to get under way.
  QTimer::singleShot(700, [&] {
    save(&w, out + QStringLiteral("/controls-") + suffix + QStringLiteral(".png"));
    save(&progress, out + QStringLiteral("/progress-") + suffix + QStringLiteral(".png"));
    progress.hide();  // a running window refuses to close, and with it the quit
    app.quit();
  });
  return app.exec();
}
