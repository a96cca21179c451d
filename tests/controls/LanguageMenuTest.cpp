/*
 * Checks that a language switch reaches windows that already exist, and that a language list fills
 * a QMenu with radio items. The first test compiles a gettext catalog with msgfmt, makes it the
 * locale source and counts LanguageChange events while the language goes from English to German
 * and back. The second reads a small language file, binds the list to a menu and follows the
 * menu's actions through selecting, clicking, reloading and detaching. The locale directory
 * outlives a test, so the first test resets it as its last step.
 */
#include "LanguageMenu.h"

#include "InitProg.h"
#include "TestEnv.h"
#include "Translation.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// A window that retranslates its texts on QEvent::LanguageChange, as every
// window of the suite does.
class TranslatedWindow : public QWidget {
 public:
  TranslatedWindow() {
    auto *layout = new QVBoxLayout(this);
    label = new QLabel;
    layout->addWidget(label);
    retranslate();
  }
  QLabel *label;
  int changes = 0;

 protected:
  void changeEvent(QEvent *e) override {
    if (e->type() == QEvent::LanguageChange) {
      ++changes;
      retranslate();
    }
    QWidget::changeEvent(e);
  }

 private:
  void retranslate() {
    setWindowTitle(_("Settings"));
    label->setText(_("Backup finished"));
  }
};

// A child label that counts the event it gets from its window.
class CountingLabel : public QLabel {
 public:
  using QLabel::QLabel;
  int changes = 0;

 protected:
  void changeEvent(QEvent *e) override {
    if (e->type() == QEvent::LanguageChange) ++changes;
    QLabel::changeEvent(e);
  }
};

// The entry with the empty msgid is the catalog header; it declares UTF-8 so that msgfmt reads the
// translations in that charset. ASSERT_EQ leaves only this helper, so after a failed compile the
// calling test still runs on, without a catalog.
void compileCatalog(const QString &base, const QString &lang, const QByteArray &entries) {
  const QString dir = base + "/locale/" + lang + "/LC_MESSAGES/";
  TestEnv::writeFile(
      dir + "Units.po",
      "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n" + entries);
  const auto r = TestEnv::run("msgfmt", {"-o", dir + "Units.mo", dir + "Units.po"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
}

}  // namespace

TEST(LanguageMenu, SwitchRetranslatesOpenWindows) {
  const QString base = TestEnv::makeTempDir("prog");
  compileCatalog(base, "de",
                 "msgid \"Backup finished\"\nmsgstr \"Sicherung beendet\"\n\n"
                 "msgid \"Settings\"\nmsgstr \"Einstellungen\"\n");
  SetLocaleBaseDir(base);
  // "/lang:en" fixes the starting language whatever the system locale is. No English catalog is
  // written, so English texts are the msgids themselves.
  InitConfigAndLanguage(TestEnv::makeTempDir("cfg"), "Corvane.cfg", {"Units"}, {"/lang:en"});
  // The second window is never shown: it must be retranslated as well, not just visible ones.
  TranslatedWindow shown, hidden;
  auto *child = new CountingLabel(&shown);
  shown.show();
  EXPECT_EQ(shown.label->text(), "Backup finished");

  SwitchLanguage("de");
  QApplication::processEvents();
  EXPECT_EQ(shown.label->text(), "Sicherung beendet");
  EXPECT_EQ(shown.windowTitle(), "Einstellungen");
  EXPECT_EQ(hidden.label->text(), "Sicherung beendet");
  EXPECT_GE(child->changes, 1);
  // Exactly one event per switch is expected: a second one would mean the texts are set twice.
  const int before = shown.changes;

  SwitchLanguage("en");
  QApplication::processEvents();
  EXPECT_EQ(shown.changes, before + 1);
  EXPECT_EQ(shown.label->text(), "Backup finished");
  SetLocaleBaseDir(QString());
}

TEST(LanguageMenu, RadioItemsInAQMenu) {
  const QString dir = TestEnv::makeTempDir("langs");
  TestEnv::writeFile(dir + "/Language.cfg", "de=Deutsch\nen=English\n");
  TLanguageList list(dir, "Language.cfg");
  QMenu menu;
  menu.addAction("Options");
  TQMenuLanguageMenu binding(&menu, &list);
  list.SetMenu(&binding);

  const QList<QAction *> actions = menu.actions();
  // Five actions: the menu's own "Options", a separator, the system default and the two languages
  // from the file, in file order.
  ASSERT_EQ(actions.size(), 5);
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_EQ(actions[2]->text(), "&System default");
  EXPECT_EQ(actions[3]->text(), "Deutsch");
  for (int i = 2; i < 5; ++i) {
    EXPECT_TRUE(actions[i]->isCheckable());
    // No language has been selected yet, so not even the system default is checked.
    EXPECT_FALSE(actions[i]->isChecked());
    ASSERT_NE(actions[i]->actionGroup(), nullptr);
    EXPECT_TRUE(actions[i]->actionGroup()->isExclusive());
  }

  list.SetSelectedLanguageCode("en");
  EXPECT_TRUE(actions[4]->isChecked());
  QString picked = "none";
  TLanguageMenu *sender = nullptr;
  list.SetOnLanguageItemClick([&](TLanguageMenu *s, const QString &code) {
    sender = s;
    picked = code;
  });
  // Triggering the item must both report its code and move the check mark, which the exclusive
  // group takes off "English".
  actions[3]->trigger();
  EXPECT_EQ(picked, "de");
  EXPECT_EQ(sender, &binding);
  EXPECT_TRUE(actions[3]->isChecked());
  EXPECT_FALSE(actions[4]->isChecked());

  // Rebuilding replaces the list's items and keeps the menu's own.
  list.LoadLanguages();
  ASSERT_EQ(menu.actions().size(), 5);
  EXPECT_EQ(menu.actions()[0]->text(), "Options");
  // Detaching removes the separator and the language items, and leaves what the menu had before
  // the binding.
  list.SetMenu(nullptr);
  ASSERT_EQ(menu.actions().size(), 1);
  EXPECT_EQ(menu.actions()[0]->text(), "Options");
}
