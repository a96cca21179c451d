// The layout check finds what it is there to find: a table of small
// windows, each with one widget as a window may get it wrong (or right).
#include "LayoutTestSupport.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

// Table-driven test of the layout check: each row pairs a factory for one widget with a piece of
// the fault it should cause. The loop builds a row's widget only when its turn comes, puts it in a
// fresh dialog and compares what LayoutFaults returns with the row.
struct TCase {
  const char *Name;
  // The widget the window shows.
  std::function<QWidget *()> Make;
  // A piece of the one fault expected; empty: none.
  QString Fault;
};

// A Width of 0 leaves the box free to take its own size.
QComboBox *Combo(const QStringList &Items, int Width) {
  auto *c = new QComboBox;
  c->addItems(Items);
  if (Width > 0) c->setFixedWidth(Width);
  return c;
}

IconSpeedButton *SpeedButton(const QString &Caption, int Width) {
  auto *b = new IconSpeedButton;
  b->SetCaption(Caption);
  b->SetLayout(blGlyphTop);
  b->setFixedSize(Width, 40);
  return b;
}

// A list whose one cell has the text colour Colour.
QTreeWidget *List(const QColor &Colour) {
  auto *list = new QTreeWidget;
  auto *row = new QTreeWidgetItem(list, {QStringLiteral("Today at 08:00")});
  // On a white background the green 1a7034 has a contrast of about 6.2 and 90d090 about 1.8, on
  // either side of the 4.5 limit.
  row->setForeground(0, Colour);
  return list;
}

}  // namespace

TEST(LayoutCheck, FindsWhatAUserSeesGoWrong) {
  const QString longItem = QStringLiteral("Delete empty directories at destination");
  const TCase cases[] = {
      {"label that fits", [] { return new QLabel(QStringLiteral("Destination")); }, {}},
      {"label cut short",
       [] {
         auto *l = new QLabel(QStringLiteral("Delete empty directories at destination"));
         l->setFixedWidth(60);
         return l;
       },
       QStringLiteral("it needs")},
      {"faint text",
       [] {
         auto *l = new QLabel(QStringLiteral("Last backed up"));
         QPalette p = l->palette();
         // Derived from the window colour, so the text stays faint in any palette: a grey of 240
         // gives 240 * 100 / 115 = 208, a contrast of about 1.35.
         p.setColor(QPalette::WindowText, p.color(QPalette::Window).darker(115));
         l->setPalette(p);
         return l;
       },
       QStringLiteral("has a contrast of")},
      {"speed button caption that fits",
       [] { return SpeedButton(QStringLiteral("Files"), 80); },
       {}},
      {"speed button caption cut short",
       [] { return SpeedButton(QStringLiteral("Other options"), 30); }, QStringLiteral("it needs")},
      {"combo box as wide as it needs",
       [longItem] {
         return Combo({QStringLiteral("Off"), longItem}, 0);
       },
       {}},
      {"narrow combo box with short items",
       [] {
         return Combo({QStringLiteral("Off"), QStringLiteral("On")}, 70);
       },
       {}},
      {"combo box cutting its longest item",
       [longItem] {
         // The current item is the short "Off", so the fault is found only if the check measures
         // the longest item.
         return Combo({QStringLiteral("Off"), longItem}, 120);
       },
       QStringLiteral("needs")},
      {"list cell in a colour of its own that reads well",
       [] { return List(QColor(0x1a, 0x70, 0x34)); },
       {}},
      {"faint list cell", [] { return List(QColor(0x90, 0xd0, 0x90)); },
       QStringLiteral("cell \"Today at 08:00\" has a contrast of")},
      {"combo box item naming a Windows facility",
       [] {
         return Combo({QStringLiteral("Off"), QStringLiteral("Use Recycle Bin")}, 0);
       },
       QStringLiteral("a Windows facility")},
  };
  for (const TCase &c : cases) {
    QDialog window;
    auto *layout = new QVBoxLayout(&window);
    // The layout hands the widget to the dialog, which deletes it at the end of the round.
    layout->addWidget(c.Make());
    // The stretch takes the spare height, so the widget isn't pulled taller than it asks.
    layout->addStretch(1);
    const QStringList faults =
        LayoutCheck::LayoutFaults(&window, QString::fromLatin1(c.Name), QStringLiteral("light"));
    if (c.Fault.isEmpty()) {
      EXPECT_TRUE(faults.isEmpty()) << c.Name << ": " << faults.join('\n').toStdString();
    } else {
      // Must be an ASSERT: faults[0] below needs an entry. A second, unexpected fault fails here
      // too, and the remaining rows are then not run.
      ASSERT_EQ(faults.size(), 1) << c.Name << ": " << faults.join('\n').toStdString();
      EXPECT_TRUE(faults[0].contains(c.Fault)) << c.Name << ": " << faults[0].toStdString();
    }
  }
}
