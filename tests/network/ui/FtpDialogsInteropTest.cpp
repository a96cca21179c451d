// The FTP directory browser and ConnectFtp against pyftpdlib on 127.0.0.1.

#include "FtpDirDlg.h"
#include "FtpSettingsDlg.h"

#include "ConfirmCertDlg.h"
#include "DialogDriverHelpers.h"
#include "FtpTestHelpers.h"
#include "FtpUtils.h"
#include "IconButtons.h"
#include "PwdDlg.h"
#include "ShowMessageDlg.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTcpServer>
#include <QTimer>
#include <QTreeWidget>

using namespace DialogDriver;

namespace {

// The timeouts bound a test whose server does not answer. Callers that need TLS set SecureMode and
// the certificate check themselves, and those that want the password dialog clear Password.
TFtpParams ParamsFor(int Port, const QString &Dir = QString()) {
  TFtpParams p;
  p.Host = QStringLiteral("127.0.0.1");
  p.Port = Port;
  p.Username = QStringLiteral("user");
  p.Password = QStringLiteral("secret");
  p.Directory = Dir;
  p.ConnTimeout = 5000;
  p.ResponseTimeOut = 5000;
  return p;
}

// root/{a/{a1,a2}, b, file.txt}
void MakeTree(const QString &Root) {
  // mkpath creates missing parents, so a/a1 also makes a.
  for (const char *d : {"a/a1", "a/a2", "b"}) QDir(Root).mkpath(QLatin1String(d));
  TestEnv::writeFile(Root + "/file.txt", "x");
}

// Direct children in display order, first column; an unread branch gives one empty string.
QStringList ChildTexts(const QTreeWidgetItem *Node) {
  QStringList texts;
  for (int i = 0; i < Node->childCount(); ++i) texts << Node->child(i)->text(0);
  return texts;
}

// Counts from the server's start, so a test that wants the commands of one step must take the
// difference of two counts.
int CountCommands(const TestServer &Server, const QString &Prefix) {
  int n = 0;
  for (const QString &c : Server.Commands())
    if (c.startsWith(Prefix, Qt::CaseInsensitive)) ++n;
  return n;
}

// One of the two commands is enough: a refused certificate has to stop the connection before even
// the user name is sent.
bool SentLogin(const TestServer &Server) {
  return CountCommands(Server, QStringLiteral("USER")) + CountCommands(Server, "PASS") > 0;
}

}  // namespace

// ---------------------------------------------------------------- the browser

TEST(FtpDirDialogInterop, ListsTheServerTreeBranchByBranch) {
  PyFtpServer server;
  MakeTree(server.Root());
  QString sub;
  // The handler must be registered before SelectFtpDirectory is called, since that call returns
  // only after the dialog has been closed. The same order holds for the other dialogs below.
  OnNext<TFtpDirDialog>([&server](TFtpDirDialog *d) {
    EXPECT_EQ(d->edBaseDir->text(), QStringLiteral("ftp://127.0.0.1:%1/").arg(server.Port()));
    ASSERT_EQ(d->tvSubDirs->topLevelItemCount(), 1);
    QTreeWidgetItem *root = d->tvSubDirs->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("/"));
    EXPECT_EQ(ChildTexts(root), (QStringList{"a", "b"}));  // no file
    QTreeWidgetItem *a = root->child(0);
    // Not read yet: one empty placeholder.
    EXPECT_EQ(ChildTexts(a), QStringList{QString()});
    const int listings = CountCommands(server, QStringLiteral("MLSD"));
    a->setExpanded(true);
    EXPECT_EQ(ChildTexts(a), (QStringList{"a1", "a2"}));
    a->setExpanded(false);
    a->setExpanded(true);
    // Read again, and shown once.
    EXPECT_EQ(ChildTexts(a), (QStringList{"a1", "a2"}));
    // One listing for each of the two expansions, none for collapsing.
    EXPECT_EQ(CountCommands(server, QStringLiteral("MLSD")), listings + 2);
    d->tvSubDirs->setCurrentItem(a->child(1));
    EXPECT_EQ(d->edSubDir->text(), QStringLiteral("/a/a2"));
    Click(d, "OKBtn");
  });
  EXPECT_TRUE(SelectFtpDirectory(ParamsFor(server.Port()), TestCa::Get().Certs(), QString(), sub));
  EXPECT_EQ(sub, QStringLiteral("/a/a2"));
}

// The starting directory /a/new/deeper is missing, and so is /a/new, so the browser climbs to /a.
// The cancelled pass has to run first: it must leave the directory missing, which the second pass
// needs as its starting point, while OK creates both levels.
TEST(FtpDirDialogInterop, OpeningCreatesNothingOkCreatesTheChosenDirectory) {
  PyFtpServer server;
  MakeTree(server.Root());
  // A missing root is shown from its nearest existing parent.
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    OnNext<TFtpDirDialog>([&server, ok](TFtpDirDialog *d) {
      EXPECT_EQ(d->Root(), QStringLiteral("/a"));
      EXPECT_FALSE(QFileInfo::exists(server.Root() + "/a/new"));
      EXPECT_TRUE(d->edSubDir->text().isEmpty());
      // The field starts empty although a directory was passed in, so the path is entered here for
      // OK to create.
      d->edSubDir->setText(QStringLiteral("/a/new/deeper"));
      Click(d, ok ? "OKBtn" : "CancelBtn");
    });
    QString sub;
    EXPECT_EQ(SelectFtpDirectory(ParamsFor(server.Port(), "/a/new/deeper"), TestCa::Get().Certs(),
                                 QString(), sub),
              ok);
    EXPECT_EQ(QFileInfo(server.Root() + "/a/new/deeper").isDir(), ok);
  }
  // OK without choosing: what the field holds (empty).
  OnNext<TFtpDirDialog>([](TFtpDirDialog *d) { Click(d, "OKBtn"); });
  // A value that is not empty, to show that OK overwrites it even with an empty choice. The
  // directory is given as b, without a leading slash.
  QString sub = QStringLiteral("unchanged");
  EXPECT_TRUE(
      SelectFtpDirectory(ParamsFor(server.Port(), "b"), TestCa::Get().Certs(), QString(), sub));
  EXPECT_TRUE(sub.isEmpty());
}

TEST(FtpDirDialogInterop, UpGoesToTheParentAndStopsAtTheRoot) {
  PyFtpServer server;
  MakeTree(server.Root());
  OnNext<TFtpDirDialog>([&server](TFtpDirDialog *d) {
    // No slash at the end, so that the root's address is base + "/" and the others are base plus
    // the path.
    const QString base = QStringLiteral("ftp://127.0.0.1:%1").arg(server.Port());
    EXPECT_EQ(d->edBaseDir->text(), base + "/a/a1");
    EXPECT_EQ(d->tvSubDirs->topLevelItem(0)->text(0), QStringLiteral("/a/a1"));
    Click(d, "btnDirUp");
    EXPECT_EQ(d->Root(), QStringLiteral("/a"));
    EXPECT_EQ(d->edBaseDir->text(), base + "/a");
    EXPECT_EQ(ChildTexts(d->tvSubDirs->topLevelItem(0)), (QStringList{"a1", "a2"}));
    Click(d, "btnDirUp");
    // The click before already led from /a to /, so this one has nowhere to go and must leave the
    // root as it is.
    Click(d, "btnDirUp");
    EXPECT_EQ(d->Root(), QStringLiteral("/"));
    EXPECT_EQ(d->edBaseDir->text(), base + "/");
    // The tree is filled anew for the new root, not left with the children of /a.
    EXPECT_EQ(ChildTexts(d->tvSubDirs->topLevelItem(0)), (QStringList{"a", "b"}));
    Click(d, "CancelBtn");
  });
  QString sub;
  EXPECT_FALSE(
      SelectFtpDirectory(ParamsFor(server.Port(), "/a/a1"), TestCa::Get().Certs(), QString(), sub));
}

TEST(FtpDirDialogInterop, CancelledPasswordIsAFailedConnection) {
  PyFtpServer server;
  TFtpParams p = ParamsFor(server.Port());
  // An empty password is what brings up the password dialog.
  p.Password.clear();
  OnNext<TPasswordDialog>([&server](TPasswordDialog *d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("FTP connection"));
    EXPECT_EQ(d->lblPrompt->text().split(QLatin1Char('\n')).first().trimmed(),
              QStringLiteral("Connection to FTP server: 127.0.0.1:%1").arg(server.Port()));
    // Registered inside the outer handler and before the click, because cancelling leads straight
    // to the message box. No handler for the browser is set, as it must not open.
    OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
      EXPECT_EQ(MessageText(box), QStringLiteral("Connection to FTP server failed"));
      CloseBox(box);
    });
    Click(d, "CancelBtn");
  });
  QString sub;
  EXPECT_FALSE(SelectFtpDirectory(p, TestCa::Get().Certs(), QString(), sub));
  EXPECT_FALSE(SentLogin(server));
}

TEST(FtpDirDialogInterop, UnknownCertificateIsConfirmedOrRefusedBeforeTheLogin) {
  // With true the server presents OtherCert, which is why a pin on ServerCert cannot match and
  // OtherCert's fingerprint is the one shown for confirmation.
  PyFtpServer server(TlsServer(QStringLiteral("explicit"), true));
  TFtpParams p = ParamsFor(server.Port());
  p.SecureMode = fsmExplicitRequired;

  // Pinned to another fingerprint: refused, the login never sent.
  p.CertVerify = fcvPinned;
  p.Fingerprint = Sha256Of(TestCa::Get().ServerCert);
  OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
    EXPECT_EQ(MessageText(box), QStringLiteral("Connection to FTP server failed"));
    CloseBox(box);
  });
  QString sub;
  EXPECT_FALSE(SelectFtpDirectory(p, TestCa::Get().Certs(), QString(), sub));
  // Has to be checked before the confirmed connection below, which logs in on the same server and
  // makes the count positive for good.
  EXPECT_FALSE(SentLogin(server));

  // Confirmed by the user, who sees the SHA-256 fingerprint: connected, and
  // the fingerprint comes back for the settings to pin.
  p.CertVerify = fcvConfirm;
  p.Fingerprint.clear();
  const QString expected = Sha256Of(TestCa::Get().OtherCert);
  OnNext<TConfirmCertDialog>([expected](TConfirmCertDialog *d) {
    EXPECT_EQ(d->leSha256->text(), expected);
    // The browser opens once the certificate is accepted, so its handler must be in place before
    // OK is clicked.
    OnNext<TFtpDirDialog>([](TFtpDirDialog *x) { Click(x, "CancelBtn"); });
    Click(d, "OKBtn");
  });
  QString accepted;
  // False because the browser is cancelled, yet the accepted fingerprint is still handed back: it
  // depends on the confirmation, not on a chosen directory.
  EXPECT_FALSE(SelectFtpDirectory(p, TestCa::Get().Certs(), QString(), sub, &accepted));
  EXPECT_EQ(accepted, expected);
  EXPECT_TRUE(SentLogin(server));
}

// ---------------------------------------------------------------- ConnectFtp

TEST(ConnectFtpInterop, CancelledPasswordMakesNoConnection) {
  // A bare listener is enough, since no FTP answer is expected. Without a port given, the system
  // picks a free one.
  QTcpServer listener;
  ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
  TFtpParams p = ParamsFor(listener.serverPort());
  p.Password.clear();
  int asked = 0;
  OnNext<TPasswordDialog>([&asked](TPasswordDialog *d) {
    ++asked;
    Click(d, "CancelBtn");
  });
  std::unique_ptr<TExtFtp> ftp;
  EXPECT_FALSE(ConnectFtp(nullptr, p, ftp));
  EXPECT_FALSE(ftp);
  EXPECT_EQ(asked, 1);
  // The system queues a connection even if nobody accepts it, so one made during ConnectFtp would
  // still be found here.
  EXPECT_FALSE(listener.waitForNewConnection(300));
}

TEST(ConnectFtpInterop, AsksOnceKeepsNothingAndEntersTheDirectory) {
  PyFtpServer server;
  // Nothing has made /x/y before: ConnectFtp creates the directory and enters it, whereas opening
  // the browser creates nothing.
  TFtpParams p = ParamsFor(server.Port(), "/x/y");
  p.Password.clear();
  int asked = 0;
  OnNext<TPasswordDialog>([&asked](TPasswordDialog *d) {
    ++asked;
    Type(d, QStringLiteral("secret"));
    Click(d, "OKBtn");
  });
  std::unique_ptr<TExtFtp> ftp;
  ASSERT_TRUE(ConnectFtp(nullptr, p, ftp));
  ASSERT_TRUE(ftp);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(ftp->Connected());
  EXPECT_EQ(ftp->CurrentDir(), QStringLiteral("/x/y"));
  EXPECT_TRUE(QFileInfo(server.Root() + "/x/y").isDir());
  // The password typed in the dialog serves this connection and is not written back to the
  // caller's parameters.
  EXPECT_TRUE(p.Password.isEmpty());
  ftp->Disconnect();

  // Missing host or user name: no client, nothing asked.
  p.Username.clear();
  // ftp still holds the client from above, so the next line shows that a failed call also clears
  // an earlier one.
  EXPECT_FALSE(ConnectFtp(nullptr, p, ftp));
  EXPECT_FALSE(ftp);
}

// The server presents ServerCert here, so the pin on OtherCert must fail. No dialog handler is
// set: a pinned fingerprint is decided without asking the user.
TEST(ConnectFtpInterop, WrongPinnedFingerprintLeavesNoClient) {
  PyFtpServer server(TlsServer(QStringLiteral("explicit")));
  TFtpParams p = ParamsFor(server.Port());
  p.SecureMode = fsmExplicitRequired;
  p.CertVerify = fcvPinned;
  p.Fingerprint = Sha256Of(TestCa::Get().OtherCert);
  std::unique_ptr<TExtFtp> ftp;
  EXPECT_FALSE(ConnectFtp(nullptr, p, ftp));
  EXPECT_FALSE(ftp);
  // Must precede the second attempt, which does log in.
  EXPECT_FALSE(SentLogin(server));
  // The right pin connects (the server's certificate is vouched for by
  // nobody else here).
  p.Fingerprint = Sha256Of(TestCa::Get().ServerCert);
  // The same server and the same empty pointer are used again; only the fingerprint differs, so it
  // alone decides between refusal and connection.
  ASSERT_TRUE(ConnectFtp(nullptr, p, ftp));
  EXPECT_TRUE(ftp->TlsActive());
}
