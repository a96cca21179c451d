/*
 * Lays out and paints buttons that carry an icon from an icon list beside, above or below a
 * caption. One function places glyph and text inside a rectangle; the drawing code measures both,
 * asks it for the positions and paints. Both button classes let the style draw the frame first and
 * then call that drawing code. The first is a push button that can close its dialog and answer
 * Escape. The second takes no focus, tracks the mouse itself, can stay down within a group of
 * siblings and can follow an action.
 */
#include "IconButtons.h"

#include "SvgIconList.h"

#include <QAction>
#include <QDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

// --- TButtonDraw

TButtonGlyphLayout TButtonDraw::CalcLayout(const QRect &Client, QPoint Offset, QSize GlyphSize,
                                           QSize TextSize, TButtonLayout Layout, int Margin,
                                           int Spacing, bool RightToLeft) {
  // Positions are worked out from the client's top left corner and moved by the origin at the end.
  // Right-to-left swaps left and right; top and bottom stay.
  if (RightToLeft) {
    if (Layout == blGlyphLeft)
      Layout = blGlyphRight;
    else if (Layout == blGlyphRight)
      Layout = blGlyphLeft;
  }
  const int CW = Client.width(), CH = Client.height();
  const int GW = GlyphSize.width(), GH = GlyphSize.height();
  const int TW = TextSize.width(), TH = TextSize.height();
  QPoint glyph, text;
  const bool horizontal = Layout == blGlyphLeft || Layout == blGlyphRight;
  if (horizontal) {
    glyph.setY((CH - GH + 1) / 2);
    text.setY((CH - TH + 1) / 2);
  } else {
    glyph.setX((CW - GW + 1) / 2);
    text.setX((CW - TW + 1) / 2);
  }
  // Comes before the tests for a negative Spacing, so that with Margin -1 a lone glyph or text is
  // centred and not placed at a third: a glyph 16 wide in 100 gets (100 - 16 + 1) / 2 = 42.
  if (TW == 0 || GW == 0) Spacing = 0;
  const int clientExtent = horizontal ? CW : CH;
  const int glyphExtent = horizontal ? GW : GH;
  const int textExtent = horizontal ? TW : TH;
  // Margin -1 centres the pair, and a negative Spacing spreads it. With client 100, glyph 16 and
  // text 40, Spacing 4 gives the margin (100 - 60 + 1) / 2 = 20, so the glyph is at 20 and the
  // text at 40. Spacing -1 gives margin and gap 44 / 3 = 14, so the glyph is at 14 and the text at
  // 44.
  if (Margin == -1) {
    if (Spacing < 0) {
      Margin = (clientExtent - (glyphExtent + textExtent)) / 3;
      Spacing = Margin;
    } else {
      Margin = (clientExtent - (glyphExtent + Spacing + textExtent) + 1) / 2;
    }
  } else if (Spacing < 0) {
    // The text is centred in the room behind the glyph: with Margin 5 and the sizes above, the gap
    // is 39 / 2 = 19 and the text starts at 40.
    Spacing = (clientExtent - Margin - glyphExtent - textExtent) / 2;
  }
  switch (Layout) {
    case blGlyphLeft:
      glyph.setX(Margin);
      text.setX(Margin + GW + Spacing);
      break;
    case blGlyphRight:
      glyph.setX(CW - Margin - GW);
      text.setX(glyph.x() - Spacing - TW);
      break;
    case blGlyphTop:
      glyph.setY(Margin);
      text.setY(Margin + GH + Spacing);
      break;
    case blGlyphBottom:
      glyph.setY(CH - Margin - GH);
      text.setY(glyph.y() - Spacing - TH);
      break;
  }
  const QPoint origin = Client.topLeft() + Offset;
  TButtonGlyphLayout r;
  r.GlyphPos = glyph + origin;
  r.TextBounds = (TW == 0 && TH == 0) ? QRect() : QRect(text + origin, QSize(TW, TH));
  return r;
}

QSize TButtonDraw::CaptionSize(const QFontMetrics &Fm, const QString &Caption, int ClientWidth,
                               bool WordWrap) {
  if (Caption.isEmpty()) return QSize(0, 0);
  int flags = Qt::TextShowMnemonic;
  if (WordWrap) flags |= Qt::TextWordWrap;
  return Fm.boundingRect(QRect(0, 0, std::max(ClientWidth, 1), 10000), flags, Caption).size();
}

QSize TButtonDraw::GlyphSize() const {
  if (!FImages) return FImageSize;
  return QSize(FImages->Size(), FImages->Size());
}

QSize TButtonDraw::ContentSize(const QFontMetrics &Fm, const QString &Caption, TButtonLayout Layout,
                               int Spacing) const {
  // Measured without word wrap. A negative Spacing counts as 0, since there is no free room to
  // spread yet. A glyph of 16 by 16 and a text of 40 by 13 with Spacing 4 need 60 by 16 side by
  // side and 40 by 33 stacked.
  const QSize ts = CaptionSize(Fm, Caption, 1000, false);
  const QSize gs = FImages && FImageIndex >= 0 ? GlyphSize() : QSize(0, 0);
  const int sp = ts.isEmpty() || gs.isEmpty() ? 0 : std::max(Spacing, 0);
  if (Layout == blGlyphLeft || Layout == blGlyphRight)
    return QSize(gs.width() + sp + ts.width(), std::max(gs.height(), ts.height()));
  return QSize(std::max(gs.width(), ts.width()), gs.height() + sp + ts.height());
}

bool TButtonGlyphProps::SetImages(TSvgIconList *Images, QWidget *Owner) {
  // Also keeps the connections below from being made twice for one list.
  if (FImages == Images) return false;
  if (FImages) QObject::disconnect(FImages, nullptr, Owner, nullptr);
  FImages = Images;
  FDraw.FImages = Images;
  if (Images) {
    QObject::connect(Images, &TSvgIconList::Changed, Owner, [Owner] {
      Owner->updateGeometry();
      Owner->update();
    });
    // FDraw has its own pointer to the list, which must be cleared when the list goes; the button
    // then paints its caption alone. The lambda captures this, so these properties must live as
    // long as Owner, the context of the connection.
    QObject::connect(Images, &QObject::destroyed, Owner, [this, Owner] {
      FDraw.FImages = nullptr;
      Owner->update();
    });
  }
  return true;
}

QRect TButtonDraw::Draw(QPainter &Canvas, const QRect &Client, QPoint Offset,
                        const QString &Caption, TButtonLayout Layout, int Margin, int Spacing,
                        TButtonState State, bool /*Transparent*/, bool RightToLeft, bool WordWrap,
                        const QPalette &Palette, const QFont &Font, qreal DevicePixelRatio) {
  Canvas.save();
  Canvas.setFont(Font);
  const QSize textSize = CaptionSize(QFontMetrics(Font), Caption, Client.width(), WordWrap);
  // An index outside the list counts as no glyph, so the caption is placed as if it were alone.
  const QSize gs =
      FImages && FImageIndex >= 0 && FImageIndex < FImages->Count() ? GlyphSize() : QSize(0, 0);
  const TButtonGlyphLayout l =
      CalcLayout(Client, Offset, gs, textSize, Layout, Margin, Spacing, RightToLeft);
  if (!gs.isEmpty()) {
    const QPixmap pm =
        FImages->Pixmap(FImageIndex, gs.width(),
                        State == bsDisabled ? QIcon::Disabled : QIcon::Normal, DevicePixelRatio);
    Canvas.drawPixmap(QRect(l.GlyphPos, gs), pm);
  }
  if (!Caption.isEmpty()) {
    Canvas.setBrush(Qt::NoBrush);
    int flags = Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextDontClip;
    if (WordWrap) flags |= Qt::TextWordWrap;
    if (!FThemesEnabled && State == bsDisabled) {
      // Embossed: highlight one pixel right and down, shadow in place.
      Canvas.setPen(Palette.color(QPalette::Light));
      Canvas.drawText(l.TextBounds.translated(1, 1), flags, Caption);
      Canvas.setPen(Palette.color(QPalette::Dark));
      Canvas.drawText(l.TextBounds, flags, Caption);
    } else {
      const QPalette::ColorGroup g = State == bsDisabled ? QPalette::Disabled : QPalette::Active;
      Canvas.setPen(Palette.color(g, QPalette::ButtonText));
      Canvas.drawText(l.TextBounds, flags, Caption);
    }
  }
  Canvas.restore();
  return l.TextBounds;
}

// --- IconButton

IconButton::IconButton(QWidget *parent) : QPushButton(parent) { init(); }

IconButton::IconButton(const QString &Caption, QWidget *parent) : QPushButton(Caption, parent) {
  init();
}

IconButton::~IconButton() = default;

void IconButton::init() {
  setAutoDefault(false);  // only the chosen default button answers Enter
  FProps.FDraw.FThemesEnabled = true;
  // Connected during construction and so ahead of slots that users add: with a modal result set,
  // the dialog's done() runs before those.
  connect(this, &QPushButton::clicked, this, &IconButton::onClicked);
}

void IconButton::SetImages(TSvgIconList *Images) {
  if (FProps.SetImages(Images, this)) changed();
}
void IconButton::SetImageIndex(int Index) {
  if (FProps.SetImageIndex(Index)) changed();
}
void IconButton::SetLayout(TButtonLayout Layout) {
  if (FProps.SetLayout(Layout)) changed();
}
void IconButton::SetMargin(int Margin) {
  if (FProps.SetMargin(Margin)) changed();
}
void IconButton::SetSpacing(int Spacing) {
  if (FProps.SetSpacing(Spacing)) changed();
}

void IconButton::changed() {
  // The size hint depends on glyph, layout and spacing, so the surrounding layout has to ask for
  // it again.
  updateGeometry();
  update();
}

void IconButton::SetWordWrap(bool WordWrap) {
  FWordWrap = WordWrap;
  updateGeometry();
  update();
}

void IconButton::SetCancel(bool Cancel) {
  FCancel = Cancel;
  watchWindow();
}

// Keeps the event filter on the window the button belongs to, and runs again when the parent
// changes. A button that is its own window is not watched. Turning Cancel off can leave the filter
// installed, which is why eventFilter tests FCancel as well.
void IconButton::watchWindow() {
  QWidget *w = window();
  if (FWatched == w) return;
  if (FWatched) FWatched->removeEventFilter(this);
  FWatched = nullptr;
  if (FCancel && w && w != this) {
    FWatched = w;
    w->installEventFilter(this);
  }
}

bool IconButton::eventFilter(QObject *o, QEvent *e) {
  // A key press reaches the window when the focused control did not use it. Returning true ends
  // the event here, so that a dialog does not also reject itself on the same Escape. With the
  // button hidden or disabled, the key goes on to the window.
  if (o == FWatched && FCancel && e->type() == QEvent::KeyPress) {
    auto *k = static_cast<QKeyEvent *>(e);
    if (k->key() == Qt::Key_Escape && k->modifiers() == Qt::NoModifier && isVisible() &&
        isEnabled()) {
      click();
      return true;
    }
  }
  return QPushButton::eventFilter(o, e);
}

void IconButton::changeEvent(QEvent *e) {
  if (e->type() == QEvent::ParentChange) watchWindow();
  if (e->type() == QEvent::FontChange || e->type() == QEvent::EnabledChange) {
    updateGeometry();
    update();
  }
  QPushButton::changeEvent(e);
}

void IconButton::onClicked() {
  // 0 marks a button that closes nothing. Other values go to the done() of the enclosing dialog;
  // in a window that is no QDialog nothing more happens here.
  if (FModalResult == 0) return;
  if (auto *dlg = qobject_cast<QDialog *>(window())) dlg->done(FModalResult);
}

// QPushButton itself clicks on Enter only when it is default or auto-default, and init turns
// auto-default off. Without this branch the key would pass on to the dialog and its default
// button.
void IconButton::keyPressEvent(QKeyEvent *e) {
  // A focused button answers Enter, as buttons of the suite always did.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
      e->modifiers() == Qt::NoModifier) {
    click();
    e->accept();
    return;
  }
  QPushButton::keyPressEvent(e);
}

void IconButton::mouseDoubleClickEvent(QMouseEvent *e) {
  // Two quick clicks are two clicks.
  mousePressEvent(e);
}

QSize IconButton::sizeHint() const {
  QStyleOptionButton opt;
  initStyleOption(&opt);
  const QSize content =
      FProps.FDraw.ContentSize(fontMetrics(), text(), FProps.FLayout, FProps.FSpacing) +
      QSize(8, 4);
  return style()->sizeFromContents(QStyle::CT_PushButton, &opt, content, this);
}

QSize IconButton::minimumSizeHint() const { return sizeHint(); }

void IconButton::paintEvent(QPaintEvent *) {
  QStylePainter p(this);
  QStyleOptionButton opt;
  initStyleOption(&opt);
  // The style is left the bevel only; caption and glyph are painted by TButtonDraw, which applies
  // the layout, margin and spacing.
  opt.text.clear();
  opt.icon = QIcon();
  if (isDefault()) opt.features |= QStyleOptionButton::DefaultButton;
  p.drawControl(QStyle::CE_PushButtonBevel, opt);
  const TButtonState st = !isEnabled() ? bsDisabled : (isDown() ? bsDown : bsUp);
  const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
  QPoint offset;
  if (st == bsDown)
    offset = QPoint(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &opt, this),
                    style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &opt, this));
  FProps.FDraw.Draw(p, contents, offset, text(), FProps.FLayout, FProps.FMargin, FProps.FSpacing,
                    st, true, layoutDirection() == Qt::RightToLeft, FWordWrap, palette(), font(),
                    devicePixelRatioF());
  if (opt.state & QStyle::State_HasFocus) {
    QStyleOptionFocusRect fr;
    fr.QStyleOption::operator=(opt);
    // Set after the assignment, which copies the button's rectangle as well.
    fr.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &opt, this);
    p.drawPrimitive(QStyle::PE_FrameFocusRect, fr);
  }
}

// --- IconSpeedButton

IconSpeedButton::IconSpeedButton(QWidget *parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
  resize(23, 22);
  FProps.FDraw.FThemesEnabled = true;
}

IconSpeedButton::~IconSpeedButton() = default;

QSize IconSpeedButton::sizeHint() const {
  const QSize content =
      FProps.FDraw.ContentSize(fontMetrics(), FCaption, FProps.FLayout, FProps.FSpacing);
  return (content + QSize(10, 8)).expandedTo(QSize(23, 22));
}

void IconSpeedButton::SetImages(TSvgIconList *Images) {
  if (FProps.SetImages(Images, this)) update();
}
void IconSpeedButton::SetImageIndex(int Index) {
  if (FProps.SetImageIndex(Index)) update();
}

void IconSpeedButton::SetCaption(const QString &Caption) {
  FCaption = Caption;
  updateShortcut();
  updateGeometry();
  update();
}

// A plain QWidget does not handle mnemonics, so the key is registered here: "&Open" gives Alt+O
// where the platform uses mnemonics. The old key is released first, or it would go on answering; 0
// stands for none.
void IconSpeedButton::updateShortcut() {
  if (FShortcutId) releaseShortcut(FShortcutId);
  FShortcutId = 0;
  const QKeySequence mn = QKeySequence::mnemonic(FCaption);
  if (!mn.isEmpty()) FShortcutId = grabShortcut(mn, Qt::WindowShortcut);
}

bool IconSpeedButton::event(QEvent *e) {
  if (e->type() == QEvent::Shortcut) {
    auto *se = static_cast<QShortcutEvent *>(e);
    if (se->shortcutId() == FShortcutId) {
      if (isEnabled() && isVisible() && parentWidget() && parentWidget()->isVisible()) Click();
      return true;
    }
  }
  return QWidget::event(e);
}

// A button outside a group cannot stay down. FDown is the lasting state and FState the painted
// one. Without AllowAllUp a down button is not raised by this call but by a sibling going down, so
// the group does not end up with none.
void IconSpeedButton::SetDown(bool Down) {
  if (FGroupIndex == 0) Down = false;
  if (Down == FDown) return;
  if (FDown && !FAllowAllUp) return;
  FDown = Down;
  if (Down) {
    if (FState == bsUp) update();
    FState = bsExclusive;
  } else {
    FState = bsUp;
    repaint();
  }
  if (Down) updateExclusive();
}

void IconSpeedButton::SetGroupIndex(int Index) {
  if (FGroupIndex == Index) return;
  FGroupIndex = Index;
  updateExclusive();
}

void IconSpeedButton::SetAllowAllUp(bool AllowAllUp) {
  if (FAllowAllUp == AllowAllUp) return;
  FAllowAllUp = AllowAllUp;
  updateExclusive();
}

void IconSpeedButton::SetFlat(bool Flat) {
  if (FFlat == Flat) return;
  FFlat = Flat;
  update();
}

void IconSpeedButton::SetLayout(TButtonLayout Layout) {
  if (FProps.SetLayout(Layout)) update();
}
void IconSpeedButton::SetMargin(int Margin) {
  if (FProps.SetMargin(Margin)) update();
}
void IconSpeedButton::SetSpacing(int Spacing) {
  if (FProps.SetSpacing(Spacing)) update();
}

void IconSpeedButton::SetTransparent(bool Transparent) {
  if (Transparent == FTransparent) return;
  FTransparent = Transparent;
  // The attribute promises Qt that the whole widget gets painted, which holds because paintEvent
  // fills the rectangle when not transparent. The two must change together.
  setAttribute(Qt::WA_OpaquePaintEvent, !Transparent);
  update();
}

void IconSpeedButton::updateExclusive() {
  // A group is made of direct children of one parent with equal index; the same number under
  // another parent is independent.
  if (FGroupIndex == 0 || !parentWidget()) return;
  for (IconSpeedButton *b :
       parentWidget()->findChildren<IconSpeedButton *>(Qt::FindDirectChildrenOnly))
    b->buttonPressed(FGroupIndex, this);
}

// Raises this button when a sender of the same group is down, and takes over its AllowAllUp so
// that the group agrees on it.
void IconSpeedButton::buttonPressed(int Group, IconSpeedButton *Sender) {
  if (Group != FGroupIndex || Sender == this) return;
  if (Sender->Down() && FDown) {
    // Cleared before the action is unchecked: the action's changed signal can lead back through
    // actionChanged to SetDown(false), which then finds nothing to do.
    FDown = false;
    FState = bsUp;
    if (FAction && FAction->isCheckable()) FAction->setChecked(false);
    update();
  }
  FAllowAllUp = Sender->AllowAllUp();
}

void IconSpeedButton::SetAction(QAction *Action) {
  if (FAction) disconnect(FAction, nullptr, this, nullptr);
  FAction = Action;
  if (Action) {
    connect(Action, &QAction::changed, this, &IconSpeedButton::actionChanged);
    actionChanged();
  }
}

void IconSpeedButton::actionChanged() {
  if (!FAction) return;
  SetCaption(FAction->text());
  setEnabled(FAction->isEnabled());
  setVisible(FAction->isVisible());
  setToolTip(FAction->toolTip());
  // The checked state is followed only where the whole group may be up, since SetDown could not
  // raise the button otherwise.
  if (FGroupIndex != 0 && FAllowAllUp) SetDown(FAction->isChecked());
  if (FProps.FDraw.FImageIndex < 0 && FAction->property("ImageIndex").isValid())
    SetImageIndex(FAction->property("ImageIndex").toInt());
}

void IconSpeedButton::Click() {
  emit clicked();
  if (FAction) FAction->trigger();
}

void IconSpeedButton::mousePressEvent(QMouseEvent *e) {
  if (e->button() != Qt::LeftButton || !isEnabled()) return;
  if (!FDown) {
    FState = bsDown;
    update();
  }
  FDragging = true;
}

void IconSpeedButton::mouseMoveEvent(QMouseEvent *e) {
  if (!FDragging) return;
  TButtonState st = FDown ? bsExclusive : bsUp;
  if (rect().contains(e->position().toPoint()) && !FDown) st = bsDown;
  if (st != FState) {
    FState = st;
    update();
  }
}

void IconSpeedButton::mouseReleaseEvent(QMouseEvent *e) {
  if (!FDragging || e->button() != Qt::LeftButton) return;
  FDragging = false;
  const bool doClick = rect().contains(e->position().toPoint());
  if (FGroupIndex == 0) {
    FState = bsUp;
    FMouseInControl = false;
    update();
  } else if (doClick) {
    SetDown(!FDown);
    if (FDown) repaint();
  } else {
    if (FDown) FState = bsExclusive;
    repaint();
  }
  // Comes after the state change, so a handler that reads Down() sees the new value.
  if (doClick) Click();
  // Read afresh, because leaveEvent leaves the flag alone during a drag and the pointer may have
  // moved while the handlers ran.
  FMouseInControl = underMouse();
}

void IconSpeedButton::mouseDoubleClickEvent(QMouseEvent *e) {
  // When the first click has put the button down, the second press only reports the double click;
  // its release does nothing, as FDragging stays false. Otherwise it is an ordinary press.
  if (FDown)
    emit doubleClicked();
  else
    mousePressEvent(e);
}

void IconSpeedButton::enterEvent(QEnterEvent *) {
  if (isEnabled()) {
    FMouseInControl = true;
    update();
  }
}

void IconSpeedButton::leaveEvent(QEvent *) {
  if (FMouseInControl && !FDragging) {
    FMouseInControl = false;
    update();
  }
}

void IconSpeedButton::changeEvent(QEvent *e) {
  if (e->type() == QEvent::EnabledChange) repaint();
  if (e->type() == QEvent::FontChange) update();
  QWidget::changeEvent(e);
}

void IconSpeedButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // FState takes on the disabled state here, at painting time. Once the button is enabled again it
  // is rebuilt from FDown, which disabling does not touch.
  if (!isEnabled())
    FState = bsDisabled;
  else if (FState == bsDisabled)
    FState = FDown && FGroupIndex != 0 ? bsExclusive : bsUp;
  const bool pressed = FState == bsDown || FState == bsExclusive;
  QStyleOptionButton opt;
  opt.initFrom(this);
  opt.rect = rect();
  opt.state |= pressed ? QStyle::State_Sunken : QStyle::State_Raised;
  if (FMouseInControl && isEnabled()) opt.state |= QStyle::State_MouseOver;
  if (!FTransparent) p.fillRect(rect(), palette().color(QPalette::Button));
  if (FFlat) {
    if (pressed || (FMouseInControl && isEnabled())) {
      opt.state |= QStyle::State_AutoRaise;
      style()->drawPrimitive(QStyle::PE_PanelButtonTool, &opt, &p, this);
    }
  } else {
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &opt, &p, this);
  }
  if (FState == bsExclusive && (!FFlat || !FMouseInControl)) {
    // A button that stays down: dithered face, as down tool buttons look.
    QBrush dither(palette().color(QPalette::Light), Qt::Dense4Pattern);
    p.fillRect(rect().adjusted(2, 2, -2, -2), dither);
  }
  const QPoint offset = pressed ? QPoint(1, 1) : QPoint(0, 0);
  FProps.FDraw.Draw(p, rect().adjusted(1, 1, -1, -1), offset, FCaption, FProps.FLayout,
                    FProps.FMargin, FProps.FSpacing, FState, FTransparent,
                    layoutDirection() == Qt::RightToLeft, false, palette(), font(),
                    devicePixelRatioF());
}
