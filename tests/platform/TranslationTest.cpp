/*
 * Compiles small catalogs with msgfmt and checks which one answers a lookup. The default domain is
 * asked first, then the added ones, and a text found in none is returned as it is.
 */
#include "TestEnv.h"
#include "Translation.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// Builds locale/<lang>/LC_MESSAGES/<domain>.mo under Base with msgfmt.
void makeCatalog(const QString &base, const QString &lang, const QString &domain,
                 const QByteArray &po) {
  const QString dir = base + "/locale/" + lang + "/LC_MESSAGES";
  QDir().mkpath(dir);
  TestEnv::writeFile(dir + "/" + domain + ".po", po);
  const auto r =
      TestEnv::run("msgfmt", {"-o", dir + "/" + domain + ".mo", dir + "/" + domain + ".po"});
  // An assertion in a helper leaves only the helper; the calling test goes on.
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
}

}  // namespace

TEST(Translation, LooksUpDomainsInOrderAndFallsBackToMsgid) {
  const QString base = TestEnv::makeTempDir("locale");
  const QByteArray header = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
  makeCatalog(base, "de", "default", header + "msgid \"Yes\"\nmsgstr \"Ja\"\n");
  makeCatalog(base, "de", "Units",
              header +
                  "msgid \"Yes\"\nmsgstr \"Jawohl\"\n\nmsgid \"File\"\nmsgstr \"Datei\"\n\n"
                  "msgid \"Grün\"\nmsgstr \"Grün übersetzt\"\n");
  SetLocaleBaseDir(base);
  AddTextDomain("Units");
  // No de-DE folder exists, so the region is dropped and the catalogs under de are used.
  UseLanguage("de-DE");
  EXPECT_EQ(_("Yes"), "Ja");      // the default domain wins
  EXPECT_EQ(_("File"), "Datei");  // then the registered domains
  EXPECT_EQ(_("Grün"), QString::fromUtf8("Grün übersetzt"));
  EXPECT_EQ(_("Untranslated"), "Untranslated");
  // Asks one domain directly, so the default domain's "Ja" does not get in the way.
  EXPECT_EQ(cvTranslateIn("Units", "Yes"), "Jawohl");
  EXPECT_EQ(GetCurrentLanguage(), "de");
  UseLanguage("fr");
  EXPECT_EQ(_("Yes"), "Yes");
}
