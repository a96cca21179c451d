#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QBoxLayout;
class QKeyEvent;
class QListWidget;
class QWidget;
class IconButton;
class TSvgIconList;

// Pieces that the input, selection, list and password dialogs build alike.

// The frame of these dialogs: F11 shows the hint of the focused control,
// the form keeps inside its monitor's work area when it is shown, and
// closing the window (or Esc without a cancel button) answers mrCancel.
class TModalForm : public QDialog {
  Q_OBJECT
 public:
  explicit TModalForm(QWidget *parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent *e) override;
  void showEvent(QShowEvent *e) override;
  void reject() override;
  // F11: true when the key was handled.
  virtual bool ShowHintKey(QKeyEvent *e);
};

// A push button of a dialog: icon Glyph of Glyphs left of Caption; a
// non-zero ModalResult closes the dialog with that result.
IconButton *NewDialogButton(QWidget *Parent, const char *Name, const QString &Caption,
                            TSvgIconList *Glyphs, int Glyph, int ModalResult);

// The closing buttons of a dialog, right-aligned in a row appended to
// Layout: OKBtn (the default button, mrOk) and CancelBtn (the cancel button,
// mrCancel), with the icons OkGlyph and CancelGlyph of Glyphs.
void AddOkCancelButtons(QWidget *Parent, QBoxLayout *Layout, const QString &OkCaption,
                        const QString &CancelCaption, TSvgIconList *Glyphs, int OkGlyph,
                        int CancelGlyph, IconButton *&OKBtn, IconButton *&CancelBtn);

// The current entry of a list box moves Delta places and stays current;
// nothing happens at the ends.
void MoveCurrentItem(QListWidget *List, int Delta);
// Removes the current entry; the entry now at its place, or the last entry
// when it was the last, becomes current.
void RemoveCurrentItem(QListWidget *List);

// Lists as delimited text, the way string lists read and write their comma
// text: items separated by Delim; an item that holds a blank, a control
// character, Delim or Quote is enclosed in Quote (inner quotes doubled).
QStringList DelimitedTextToList(const QString &Text, QChar Delim, QChar Quote);
QString ListToDelimitedText(const QStringList &List, QChar Delim, QChar Quote);
inline QStringList CommaTextToList(const QString &Text) {
  return DelimitedTextToList(Text, u',', u'"');
}
inline QString ListToCommaText(const QStringList &List) {
  return ListToDelimitedText(List, u',', u'"');
}
