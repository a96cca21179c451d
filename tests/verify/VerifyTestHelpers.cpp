/*
 * Builds a small source tree, damages it in known ways, and runs VerifyLocal in-process on a task
 * that compares the backup in Bak with the directory Src.
 */
#include "VerifyTestHelpers.h"

#include "MailReport.h"
#include "TestEnv.h"

#include <QFile>
#include <QRandomGenerator>

const QByteArray VerifyPassword("verify password");

void MakeVerifyTree(const QString &Src) {
  QByteArray noise(150000, 0);
  QRandomGenerator random(46);
  for (char &c : noise) c = char(random.generate());
  WriteFile(Src + QStringLiteral("/a.txt"), "content of a");
  WriteFile(Src + QStringLiteral("/sub/b.bin"), noise, Old.addDays(1));
  WriteFile(Src + QStringLiteral("/sub/empty.txt"), QByteArray(), Old.addDays(2));
  WriteFile(Src + QStringLiteral("/sub/deep/c with blank.txt"), "content of c", Old.addDays(3));
}

void DamageSources(const QString &Src) {
  QFile a(Src + QStringLiteral("/a.txt"));
  a.open(QIODevice::ReadWrite);
  // Turns "content" into "conXent". The size stays 12 bytes, so only a comparison of the contents
  // can notice it.
  a.seek(3);
  a.write("X");
  a.close();
  QFile(Src + QStringLiteral("/sub/b.bin")).resize(100000);
  QFile::remove(Src + QStringLiteral("/sub/deep/c with blank.txt"));
}

VerifyFixture::VerifyFixture() {
  V.Source = Bak;
  V.Origin = false;
  V.DestDir = Src;
  V.ProtMode = 3;
  V.DefPwd = QString::fromUtf8(VerifyPassword);
}

TVerifyRunResult VerifyFixture::Verify(TInteraction Mode) {
  TVerifyRunContext c;
  c.Interaction = Mode;
  return Verify(c);
}

TVerifyRunResult VerifyFixture::Verify(TVerifyRunContext Context) {
  // mail must outlive the VerifyLocal call that gets its address. Log, Mail and TempDir set by the
  // caller are overwritten.
  TMailReport mail;
  Context.Log = &Log;
  Context.Mail = &mail;
  Context.TempDir = Dir;
  return VerifyLocal(V, Context);
}
