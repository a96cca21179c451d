// Fuzz target: the mail sender's reading of an SMTP server's replies. A
// server on loopback answers every line the sender sends with the next
// reply of the input, whatever it was asked; the sender (libcurl's dialogue
// and our reading of the replies for errors, recipients, TLS and the log)
// must never crash and must keep two promises:
//  - Send() is true only when the server received the whole message and
//    answered it;
//  - the password never reaches the server unprotected, in clear or in
//    base64, and never the protocol log.
//
// Input: the first byte chooses the transport security, the second the
// login and ContinueOnFailedRecipient; the rest are the server's replies,
// separated by NUL bytes ("\n" becomes "\r\n").

#include "SmtpMailer.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace {

const QByteArray kUser = "fuzzer";
const QByteArray kSecret = "Fz-Secret-42!";

// How long the sender may stay silent before the server takes it as
// waiting: short while fuzzing, generous when the seeds are replayed as a
// test on a loaded machine.
#ifdef CV_FUZZING
constexpr int kSilenceMs = 300;
#else
constexpr int kSilenceMs = 2000;
#endif

void Check(bool Promise) {
  if (!Promise) std::abort();
}

// Whether Text holds the password, as it is or base64-encoded in any word
// (PLAIN and LOGIN send it that way).
bool HoldsSecret(const QByteArray &Text) {
  if (Text.contains(kSecret)) return true;
  for (const QByteArray &line : Text.split('\n'))
    for (const QByteArray &word : line.trimmed().split(' ')) {
      const auto decoded =
          QByteArray::fromBase64Encoding(word, QByteArray::AbortOnBase64DecodingErrors);
      if (decoded && decoded.decoded.contains(kSecret)) return true;
    }
  return false;
}

// A one-connection server that answers with the given replies.
class ReplyServer {
 public:
  explicit ReplyServer(QList<QByteArray> Replies) : FReplies(std::move(Replies)) {
    FListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    Check(FListen >= 0 && bind(FListen, reinterpret_cast<sockaddr *>(&a), len) == 0 &&
          listen(FListen, 1) == 0 &&
          getsockname(FListen, reinterpret_cast<sockaddr *>(&a), &len) == 0);
    FPort = ntohs(a.sin_port);
    FThread = std::thread([this] { Serve(); });
  }
  ~ReplyServer() {
    Finish();
    close(FListen);
  }

  int Port() const { return FPort; }
  // After the sender is done (joins the server).
  void Finish() {
    if (FThread.joinable()) FThread.join();
  }
  const QByteArray &Received() const { return FReceived; }
  bool MessageEnded() const { return FMessageEnded; }
  bool AnsweredAfterMessage() const { return FAnsweredAfterMessage; }

 private:
  // Whether the sender, having read Reply, still waits for more of it (a
  // line not ended, or a continuation line last).
  static bool WaitsForMore(const QByteArray &Reply) {
    if (!Reply.endsWith('\n')) return true;
    const QList<QByteArray> lines = Reply.split('\n');
    const QByteArray last = lines.value(lines.size() - 2);
    return last.size() >= 4 && last[3] == '-';
  }

  // Reads what the sender sends next: a line, or the message up to its end
  // when Body. False when the sender closed or stayed silent.
  bool ReadRequest(int Socket, bool Body, QByteArray &Request) {
    Request.clear();
    for (int wait = kSilenceMs;; wait = 100) {
      if (Body ? Request.contains("\r\n.\r\n") : Request.contains('\n')) return true;
      pollfd q{Socket, POLLIN, 0};
      // Bytes that end no line (a TLS handshake) count once they stop.
      if (poll(&q, 1, wait) != 1) return !Request.isEmpty();
      char buffer[4096];
      const ssize_t n = read(Socket, buffer, sizeof buffer);
      if (n <= 0) return false;
      Request.append(buffer, n);
      FReceived.append(buffer, n);
    }
  }

  // Each reply answers the next request, except where the sender waits
  // for more of the reply before: then it follows at once.
  void Serve() {
    pollfd p{FListen, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) return;
    const int c = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    bool body = false;
    QByteArray request;
    for (qsizetype next = 0; next < FReplies.size(); ++next) {
      const QByteArray &reply = FReplies.at(next);
      if (next > 0 && !WaitsForMore(FReplies.at(next - 1))) {
        if (!ReadRequest(c, body, request)) break;
        if (body) {
          body = false;
          FMessageEnded = true;
        } else {
          body = request.toUpper().startsWith("DATA") && reply.startsWith("354");
        }
      }
      if (FMessageEnded && !FAnswerSeen) {
        // The server's verdict on the message is the first reply after it.
        FAnswerSeen = true;
        FAnsweredAfterMessage = reply.startsWith('2');
      }
      if (write(c, reply.constData(), size_t(reply.size())) < 0) break;
    }
    close(c);
  }

  QList<QByteArray> FReplies;
  int FListen = -1;
  int FPort = 0;
  std::thread FThread;
  QByteArray FReceived;
  bool FMessageEnded = false;
  bool FAnswerSeen = false;
  bool FAnsweredAfterMessage = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 2) return 0;
  const TSecTransfer mode = TSecTransfer(Data[0] % 4);
  const bool login = Data[1] & 1;
  QList<QByteArray> replies;
  for (QByteArray reply :
       QByteArray(reinterpret_cast<const char *>(Data + 2), qsizetype(Size - 2)).split('\0')) {
    reply.replace("\r\n", "\n").replace('\n', "\r\n");
    replies << reply;
    if (replies.size() == 40) break;  // bounds the time of one input
  }

  QTemporaryDir dir;
  ReplyServer server(replies);
  bool sent = false;
  {
    TSmtpMailer mailer;
    mailer.Host = QStringLiteral("127.0.0.1");
    mailer.Port = server.Port();
    mailer.From.Address = QStringLiteral("backup@example.org");
    mailer.Recipients.SetEMailAddresses(QStringLiteral("a@example.org, b@example.org"));
    mailer.Subject = QStringLiteral("Status: OK");
    mailer.Body << QStringLiteral("All files copied.");
    mailer.HeloName = QStringLiteral("fuzz.example.org");
    mailer.ContinueOnFailedRecipient = Data[1] & 2;
    if (login) {
      mailer.UserId = QString::fromLatin1(kUser);
      mailer.Password = QString::fromLatin1(kSecret);
    }
    mailer.SetSecureTransfer(mode);
    Check(mailer.SetLogname(dir.filePath(QStringLiteral("smtp.log"))));
    mailer.SetWriteLogFile(true);
    sent = mailer.Send();
    mailer.SetWriteLogFile(false);
  }
  server.Finish();

  if (sent) Check(server.MessageEnded() && server.AnsweredAfterMessage());
  // The server never completes TLS, so everything it got was readable.
  Check(!HoldsSecret(server.Received()));
  QFile log(dir.filePath(QStringLiteral("smtp.log")));
  if (log.open(QIODevice::ReadOnly)) Check(!HoldsSecret(log.readAll()));
  return 0;
}
