#pragma once

#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QStyle>
#include <QWidget>

class QAction;
class QPainter;
class TSvgIconList;

// The two buttons of every window: IconButton (a push button with default,
// cancel and modal-result behaviour) and IconSpeedButton (a light tool button
// that never takes the focus, can be flat, stay down and form groups). Both
// show an icon of an icon list beside or above their caption.

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

// Where icon and caption go inside a button.
struct TButtonGlyphLayout {
  QPoint GlyphPos;   // top-left corner of the icon
  QRect TextBounds;  // the caption's rectangle (empty for no caption)
};

// Lays out and draws icon and caption of a button.
class TButtonDraw {
 public:
  TSvgIconList *FImages = nullptr;
  int FImageIndex = -1;
  QSize FImageSize;  // the icon size (0 x 0 without icon)
  bool FPaintOnGlass = false;
  bool FThemeTextColor = true;  // take the text colour from the style
  bool FThemesEnabled = false;

  // Places an icon of GlyphSize and a caption of TextSize in Client.
  // Margin -1 centres; Spacing < 0 spreads the free room evenly.
  static TButtonGlyphLayout CalcLayout(const QRect &Client, QPoint Offset, QSize GlyphSize,
                                       QSize TextSize, TButtonLayout Layout, int Margin,
                                       int Spacing, bool RightToLeft);

  // Measures Caption as it is drawn (mnemonic "&" not counted).
  static QSize CaptionSize(const QFontMetrics &Fm, const QString &Caption, int ClientWidth,
                           bool WordWrap);

  // Draws icon and caption; the result is the caption's rectangle.
  QRect Draw(QPainter &Canvas, const QRect &Client, QPoint Offset, const QString &Caption,
             TButtonLayout Layout, int Margin, int Spacing, TButtonState State, bool Transparent,
             bool RightToLeft, bool WordWrap, const QPalette &Palette, const QFont &Font,
             qreal DevicePixelRatio = 1.0);

  QSize GlyphSize() const;
  // Room that icon and caption need side by side (left, right layouts) or
  // one above the other.
  QSize ContentSize(const QFontMetrics &Fm, const QString &Caption, TButtonLayout Layout,
                    int Spacing) const;
};

// Icon list, icon index, layout, margin and spacing of a button; the
// setters answer whether the value changed.
class TButtonGlyphProps {
 public:
  TButtonDraw FDraw;
  TButtonLayout FLayout = blGlyphTop;
  int FMargin = -1;
  int FSpacing = 4;

  bool SetImageIndex(int Index) { return assign(FDraw.FImageIndex, Index); }
  bool SetLayout(TButtonLayout Layout) { return assign(FLayout, Layout); }
  bool SetMargin(int Margin) { return Margin >= -1 && assign(FMargin, Margin); }
  bool SetSpacing(int Spacing) { return assign(FSpacing, Spacing); }
  // Connects the list's change and destruction to Owner's repaint.
  bool SetImages(TSvgIconList *Images, QWidget *Owner);

 private:
  template <class T>
  static bool assign(T &field, T value) {
    if (field == value) return false;
    field = value;
    return true;
  }
  QPointer<TSvgIconList> FImages;
};

// The push button of the suite.
class IconButton : public QPushButton {
  Q_OBJECT
 public:
  explicit IconButton(QWidget *parent = nullptr);
  IconButton(const QString &Caption, QWidget *parent = nullptr);
  ~IconButton() override;

  void SetImages(TSvgIconList *Images);
  TSvgIconList *Images() const { return FProps.FDraw.FImages; }
  void SetImageIndex(int Index);
  int ImageIndex() const { return FProps.FDraw.FImageIndex; }
  void SetLayout(TButtonLayout Layout);
  TButtonLayout Layout() const { return FProps.FLayout; }
  void SetMargin(int Margin);
  int Margin() const { return FProps.FMargin; }
  void SetSpacing(int Spacing);
  int Spacing() const { return FProps.FSpacing; }
  void SetWordWrap(bool WordWrap);
  bool WordWrap() const { return FWordWrap; }
  // The dialog ends with this result when the button is clicked (0: no).
  void SetModalResult(int Result) { FModalResult = Result; }
  int ModalResult() const { return FModalResult; }
  // Esc presses a visible, enabled cancel button of the window.
  void SetCancel(bool Cancel);
  bool Cancel() const { return FCancel; }
  // The default button answers Enter anywhere in its dialog.
  void SetDefault(bool Default) { setDefault(Default); }
  bool Default() const { return isDefault(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *) override;
  void keyPressEvent(QKeyEvent *e) override;
  void mouseDoubleClickEvent(QMouseEvent *e) override;
  bool eventFilter(QObject *o, QEvent *e) override;
  void changeEvent(QEvent *e) override;

 private:
  void init();
  void changed();
  void onClicked();
  void watchWindow();

  TButtonGlyphProps FProps;
  bool FWordWrap = false;
  int FModalResult = 0;
  bool FCancel = false;
  QPointer<QWidget> FWatched;
};
// The name it was known by.
using TKdButton = IconButton;

// The light tool button of the suite: never focused, optionally flat, can
// stay down and form groups (GroupIndex) of which one button is down.
class IconSpeedButton : public QWidget {
  Q_OBJECT
 public:
  explicit IconSpeedButton(QWidget *parent = nullptr);
  ~IconSpeedButton() override;

  void SetImages(TSvgIconList *Images);
  TSvgIconList *Images() const { return FProps.FDraw.FImages; }
  void SetImageIndex(int Index);
  int ImageIndex() const { return FProps.FDraw.FImageIndex; }
  void SetCaption(const QString &Caption);
  QString Caption() const { return FCaption; }
  void SetDown(bool Down);
  bool Down() const { return FDown; }
  void SetGroupIndex(int Index);
  int GroupIndex() const { return FGroupIndex; }
  void SetAllowAllUp(bool AllowAllUp);
  bool AllowAllUp() const { return FAllowAllUp; }
  void SetFlat(bool Flat);
  bool Flat() const { return FFlat; }
  void SetLayout(TButtonLayout Layout);
  TButtonLayout Layout() const { return FProps.FLayout; }
  void SetMargin(int Margin);
  int Margin() const { return FProps.FMargin; }
  void SetSpacing(int Spacing);
  int Spacing() const { return FProps.FSpacing; }
  void SetTransparent(bool Transparent);
  bool Transparent() const { return FTransparent; }
  // Links the button to an action: caption, icon index (when the button has
  // none), enabled state and, for grouped buttons, the checked state.
  void SetAction(QAction *Action);
  QAction *Action() const { return FAction; }

  TButtonState State() const { return FState; }
  bool MouseInControl() const { return FMouseInControl; }

  void Click();
  QSize sizeHint() const override;

 signals:
  void clicked();
  void doubleClicked();

 protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void mouseDoubleClickEvent(QMouseEvent *e) override;
  void enterEvent(QEnterEvent *e) override;
  void leaveEvent(QEvent *e) override;
  void changeEvent(QEvent *e) override;
  bool event(QEvent *e) override;

 private:
  void updateExclusive();
  void buttonPressed(int Group, IconSpeedButton *Sender);
  void updateShortcut();
  void actionChanged();

  TButtonGlyphProps FProps;
  QPointer<QAction> FAction;
  QString FCaption;
  int FGroupIndex = 0;
  bool FDown = false;
  bool FDragging = false;
  bool FAllowAllUp = false;
  bool FTransparent = true;
  bool FFlat = false;
  bool FMouseInControl = false;
  TButtonState FState = bsUp;
  int FShortcutId = 0;
};
// The name it was known by.
using TKdSpeedButton = IconSpeedButton;
