/*
 * Turns a TMailContent into the bytes of a mail message and converts address lists from and to
 * text. AssembleMessage first sorts out the extra headers, because they decide which standard ones
 * are left out, then builds the head and a tree of Entity nodes: text leaves, an "alternative"
 * pair, a "mixed" node around attachments. The head joins the root node's headers last, and
 * serialize flattens the tree by recursion. Header texts lose their control characters before they
 * are tested for ASCII and encoded. Text line ends are rebuilt as CR LF, while attachment bytes
 * are never altered, only base64-encoded where needed.
 */
#include "MailMessage.h"

#include "ExtSysUtils.h"
#include "StreamErrors.h"
#include "Translation.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

namespace {

constexpr qsizetype kMaxLine = 998;   // octets of a line without CR LF (RFC 5322)
constexpr qsizetype kFoldWidth = 76;  // of encoded words, base64 and quoted-printable
// A multiple of 3, so a full word needs no base64 padding. With the 10 characters before and 2
// after it, a word takes 72 of the 76 columns.
constexpr qsizetype kWordBytes = 45;  // UTF-8 bytes per encoded word (60 base64 characters)
const QByteArray kCrLf = QByteArrayLiteral("\r\n");

// ---- header texts -------------------------------------------------------------

// A value on one line: CR, LF and other control characters would end the
// header or add headers of their own.
QString oneLine(const QString &Text) {
  QString out = Text;
  for (QChar &c : out)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = u' ';
  return out;
}

// DEL (0x7f) counts as not ASCII here, but other control characters pass, so callers run oneLine
// first.
bool isAscii(const QString &Text) {
  for (QChar c : Text)
    if (c.unicode() > 0x7e) return false;
  return true;
}

// "=?utf-8?B?...?=" words, each within the fold width, never splitting a
// character; joined by a folding line break.
QByteArray encodedWords(const QString &Text) {
  QList<QByteArray> words;
  QByteArray chunk;
  for (qsizetype i = 0; i < Text.size();) {
    // Both halves of a surrogate pair are converted together; toUtf8 cannot encode half a pair.
    const qsizetype len = Text[i].isHighSurrogate() && i + 1 < Text.size() ? 2 : 1;
    const QByteArray bytes = Text.mid(i, len).toUtf8();
    // The word is closed before it would overflow: 44 bytes and a two-byte character make 46, so
    // the word ends at 44 and the character starts the next one.
    if (chunk.size() + bytes.size() > kWordBytes) {
      words << chunk;
      chunk.clear();
    }
    chunk += bytes;
    i += len;
  }
  if (!chunk.isEmpty() || words.isEmpty()) words << chunk;
  QByteArray out;
  for (const QByteArray &w : words) {
    // The space marks the next line as a continuation of the header. Readers drop the blanks
    // between neighbouring encoded words, so the text joins up without a gap.
    if (!out.isEmpty()) out += "\r\n ";
    out += "=?utf-8?B?" + w.toBase64() + "?=";
  }
  return out;
}

// An unstructured header value: as it is when it is ASCII and fits a line.
QByteArray headerText(const QString &Name, const QString &Value) {
  const QString text = oneLine(Value);
  // The 2 is for ": ". After "Subject" (7) a text of up to 989 characters goes out as it is; a
  // longer one becomes encoded words, which can be folded anywhere between words.
  if (isAscii(text) && Name.size() + 2 + text.size() <= kMaxLine) return text.toLatin1();
  return encodedWords(text);
}

bool needsQuotes(const QString &Name) {
  static const QString specials = QStringLiteral("()<>[]:;@\\,.\"");
  for (QChar c : Name)
    if (specials.contains(c)) return true;
  return false;
}

QString quoted(const QString &Text) {
  QString out = Text;
  // Backslashes go first; otherwise the ones added before the quotes would be doubled too.
  out.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
      .replace(QLatin1Char('"'), QLatin1String("\\\""));
  return QLatin1Char('"') + out + QLatin1Char('"');
}

// "Name <address>" as the header carries it.
QByteArray headerAddress(const TEmailAddress &A) {
  const QByteArray address = PlainAddress(A.Address).toUtf8();
  const QString name = oneLine(A.Name).trimmed();
  // With neither name nor address the result is empty, which headerAddressList takes as an item to
  // skip.
  if (name.isEmpty()) return address.isEmpty() ? QByteArray() : "<" + address + ">";
  // Encoded words stay outside quotes, since a reader does not decode them inside a quoted string.
  const QByteArray shown = !isAscii(name)      ? encodedWords(name)
                           : needsQuotes(name) ? quoted(name).toLatin1()
                                               : name.toLatin1();
  return shown + " <" + address + ">";
}

// Address items joined by ", ", folded before a line grows too long.
QByteArray headerAddressList(const QByteArray &Prefix, const TEmailAddressList &List) {
  QByteArray out;
  // The prefix is only counted, not written; the caller's header() puts the name in front.
  qsizetype lineLength = Prefix.size();
  for (const TEmailAddress &a : List) {
    const QByteArray item = headerAddress(a);
    if (item.isEmpty()) continue;
    if (!out.isEmpty()) {
      out += ',';
      // The 2 is for the comma and the space. After "To: " (4) and an item of 40, one of 30 gives
      // 76 and stays, one of 31 is folded. An item is never cut, so a long one may exceed the
      // width.
      if (lineLength + 2 + item.size() > kFoldWidth) {
        out += "\r\n";
        lineLength = 0;
      }
      out += ' ';
      ++lineLength;
    }
    out += item;
    // An encoded name can bring its own line breaks; then only what follows the last one counts
    // towards the current line.
    const qsizetype lastBreak = item.lastIndexOf('\n');
    lineLength = lastBreak < 0 ? lineLength + item.size() : item.size() - lastBreak - 1;
  }
  return out;
}

// A MIME parameter: quoted string for ASCII, RFC 2231 form otherwise.
QByteArray parameter(const QByteArray &Name, const QString &Value) {
  const QString text = oneLine(Value);
  if (isAscii(text)) return "; " + Name + "=" + quoted(text).toLatin1();
  // The apostrophe is not among the characters left alone, because it separates charset, language
  // and value in this form. "é.txt" as filename gives filename*=utf-8''%C3%A9.txt.
  return "; " + Name + "*=utf-8''" +
         text.toUtf8().toPercentEncoding(QByteArray(), QByteArrayLiteral("!#$&+^`{}|~"));
}

QString dateText(const QDateTime &Date) {
  // The C locale keeps day and month names English whatever the user's language is.
  const QLocale c = QLocale::c();
  // Seconds to minutes: -12600 becomes -210, written as "-0330". The sign is taken from the whole
  // offset, so half an hour west still reads "-0030".
  const int offset = Date.offsetFromUtc() / 60;
  // The sign goes in as text: a character given to arg() counts as its
  // code ("+" would read 43).
  const QString zone = QStringLiteral("%1%2%3")
                           .arg(offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
                           .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
                           .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
  return c.toString(Date, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")) + zone;
}

QString randomHex(int Bytes) {
  QByteArray r(Bytes, Qt::Uninitialized);
  for (char &b : r) b = char(QRandomGenerator::system()->bounded(256));
  return QString::fromLatin1(r.toHex());
}

QString messageId(const TMailContent &Content, const QString &Domain) {
  // Everything after the first "@" of the sender. If that is empty, Domain is used; a result that
  // is empty or still holds an "@" becomes "localhost".
  QString domain = PlainAddress(Content.From.Address).section(QLatin1Char('@'), 1);
  if (domain.isEmpty()) domain = PlainAddress(Domain);
  if (domain.isEmpty() || domain.contains(QLatin1Char('@'))) domain = QStringLiteral("localhost");
  return QLatin1Char('<') + randomHex(12) + QLatin1Char('@') + domain + QLatin1Char('>');
}

// ---- bodies ---------------------------------------------------------------------

QByteArray base64Lines(const QByteArray &Data) {
  const QByteArray all = Data.toBase64();
  QByteArray out;
  out.reserve(all.size() + all.size() / kFoldWidth * 2 + 2);
  // 76 characters are 19 whole base64 groups, or 57 bytes. The last, shorter line gets its CR LF
  // too; empty data gives no line at all.
  for (qsizetype i = 0; i < all.size(); i += kFoldWidth) out += all.mid(i, kFoldWidth) + kCrLf;
  return out;
}

// Quoted-printable of lines (each given without its line end).
QByteArray quotedPrintable(const QList<QByteArray> &Lines) {
  QByteArray out;
  for (const QByteArray &line : Lines) {
    qsizetype width = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
      const uchar c = uchar(line[i]);
      const bool last = i + 1 == line.size();
      QByteArray piece;
      // A blank at the end of a line is escaped because mail systems may strip it there; "=" is
      // escaped because it starts an escape.
      if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
        piece = QByteArray(1, char(c));
      else
        piece = "=" + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
      // One column stays free for the "=" of the soft break. Pieces are added whole, so an escape
      // such as "=3D" is never split across lines.
      if (width + piece.size() > kFoldWidth - 1) {
        out += "=\r\n";
        width = 0;
      }
      out += piece;
      width += piece.size();
    }
    out += kCrLf;
  }
  return out;
}

// Bytes that arrive unchanged as "8bit": lines end in CR LF, no NUL, no
// line too long for SMTP.
bool travelsAs8Bit(const QByteArray &Data) {
  qsizetype lineStart = 0;
  for (qsizetype i = 0; i < Data.size(); ++i) {
    const char c = Data[i];
    if (c == '\0') return false;
    if (c == '\r') {
      // A CR without its LF fails, as does a lone LF below. The LF of a proper pair is skipped by
      // the extra ++i, so it does not reach that branch.
      if (i + 1 >= Data.size() || Data[i + 1] != '\n') return false;
      if (i - lineStart > kMaxLine) return false;
      lineStart = i + 2;
      ++i;
    } else if (c == '\n') {
      return false;
    }
  }
  // The last line may lack a line end, so its length is checked here. Empty data passes.
  return Data.size() - lineStart <= kMaxLine;
}

// A node of the MIME tree. Multipart decides how serialize reads it: empty means Headers and Body
// count, otherwise Headers and Parts do.
struct Entity {
  QByteArray Headers;  // complete lines, CR LF each
  QByteArray Body;     // of a leaf
  QString Multipart;   // "mixed", "alternative"; empty for a leaf
  QList<Entity> Parts;
};

Entity textEntity(const QStringList &Lines, const char *Subtype, bool PreferLatin1) {
  const QString all = Lines.join(QLatin1Char('\n'));
  QStringList lines;
  // An entry may hold line breaks itself, so the text is joined and split anew. "\r\n" stands
  // first in the pattern, or each pair would give an extra blank line. An empty list is kept apart
  // because splitting an empty text yields one line.
  if (!Lines.isEmpty()) lines = all.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
  // One character above U+00FF moves the whole part to UTF-8: "é" still fits Latin-1, "€" does
  // not.
  bool latin1 = PreferLatin1;
  if (latin1)
    for (QChar c : all)
      if (c.unicode() > 0xff) {
        latin1 = false;
        break;
      }
  QList<QByteArray> encoded;
  bool plain8Bit = true;
  for (const QString &line : lines) {
    encoded << (latin1 ? line.toLatin1() : line.toUtf8());
    // The limit applies to encoded bytes: a line of 600 "é" is 600 bytes in Latin-1 but 1200 in
    // UTF-8. One such line, or a NUL, makes the whole part quoted-printable.
    if (encoded.last().size() > kMaxLine || encoded.last().contains('\0')) plain8Bit = false;
  }
  Entity e;
  e.Headers = QByteArray("Content-Type: text/") + Subtype +
              "; charset=" + (latin1 ? "iso-8859-1" : "utf-8") + kCrLf +
              "Content-Transfer-Encoding: " + (plain8Bit ? "8bit" : "quoted-printable") + kCrLf;
  if (plain8Bit)
    for (const QByteArray &line : encoded) e.Body += line + kCrLf;
  else
    e.Body = quotedPrintable(encoded);
  return e;
}

Entity attachmentEntity(const QString &Line) {
  const qsizetype bar = Line.indexOf(QLatin1Char('|'));
  const QString path = bar < 0 ? Line : Line.left(bar);
  const QString type = bar < 0 ? QString() : Line.mid(bar + 1);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw EFOpenError(SafeFormat(_("Cannot open file \"%s\". %s"), {path, file.errorString()}));
  const QByteArray data = file.readAll();
  // readAll gives no sign of a failure in its result, so the error state is checked before a
  // shortened file could be sent.
  if (file.error() != QFileDevice::NoError)
    throw EFOpenError(SafeFormat(_("Cannot open file \"%s\". %s"), {path, file.errorString()}));
  // The type comes from the caller's text and goes into a header, so control characters are
  // blanked here as well.
  const QString contentType = oneLine(AttachmentContentType(path, type));
  const bool as8Bit = contentType.startsWith(QLatin1String("text/plain"), Qt::CaseInsensitive) &&
                      travelsAs8Bit(data);
  // The recipient sees the file name without its directory.
  const QString name = QFileInfo(path).fileName();
  Entity e;
  e.Headers = "Content-Type: " + contentType.toUtf8() + parameter("name", name) + kCrLf +
              "Content-Transfer-Encoding: " + (as8Bit ? "8bit" : "base64") + kCrLf +
              "Content-Disposition: attachment" + parameter("filename", name) + kCrLf;
  e.Body = as8Bit ? data : base64Lines(data);
  return e;
}

bool contains(const Entity &E, const QByteArray &Text) {
  if (E.Body.contains(Text)) return true;
  for (const Entity &p : E.Parts)
    if (contains(p, Text)) return true;
  return false;
}

QByteArray serialize(const Entity &E) {
  if (E.Multipart.isEmpty()) return E.Headers + kCrLf + E.Body;
  QByteArray boundary;
  // A boundary must not occur in the content it separates, so a new one is drawn until no leaf
  // body below holds it. Neither base64 nor quoted-printable can produce "=_", so a clash could
  // only come from an 8bit body.
  do boundary = "=_cv_" + randomHex(12).toLatin1();
  while (contains(E, "--" + boundary));
  QByteArray out = E.Headers + "Content-Type: multipart/" + E.Multipart.toLatin1() +
                   "; boundary=\"" + boundary + "\"" + kCrLf + kCrLf;
  // The CR LF after a part belongs to the boundary line that follows, so the part's own bytes stay
  // unchanged.
  for (const Entity &p : E.Parts) out += "--" + boundary + kCrLf + serialize(p) + kCrLf;
  return out + "--" + boundary + "--" + kCrLf;
}

QByteArray header(const QByteArray &Name, const QByteArray &Value) {
  return Name + ": " + Value + kCrLf;
}

}  // namespace

// ---- address lists ----------------------------------------------------------------

void TEmailAddressList::SetEMailAddresses(const QString &Text) {
  clear();
  QStringList items;
  QString current;
  bool inQuotes = false, inAngle = false;
  for (qsizetype i = 0; i < Text.size(); ++i) {
    const QChar c = Text[i];
    // An escaped character is copied together with its backslash, so that an escaped quote does
    // not end the quoted name. The backslash is removed further down.
    if (inQuotes && c == u'\\' && i + 1 < Text.size()) {
      current += c;
      current += Text[++i];
      continue;
    }
    if (c == u'"' && !inAngle) inQuotes = !inQuotes;
    if (c == u'<' && !inQuotes) inAngle = true;
    if (c == u'>' && !inQuotes) inAngle = false;
    // Only a comma outside quotes and angle brackets separates items: "Last, First" in quotes
    // stays one name.
    if (c == u',' && !inQuotes && !inAngle) {
      items << current;
      current.clear();
    } else {
      current += c;
    }
  }
  // The last item has no comma after it. Empty items, as from a trailing comma or an empty text,
  // are dropped below.
  items << current;
  for (const QString &raw : items) {
    const QString item = raw.trimmed();
    if (item.isEmpty()) continue;
    TEmailAddress a;
    // The last "<" opens the address, so one inside a quoted name does no harm. Without a ">"
    // after it the whole item is taken as the address.
    const qsizetype open = item.lastIndexOf(QLatin1Char('<'));
    if (open >= 0 && item.indexOf(QLatin1Char('>'), open) > open) {
      a.Address = item.mid(open + 1, item.indexOf(QLatin1Char('>'), open) - open - 1).trimmed();
      QString name = item.left(open).trimmed();
      if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"')) {
        name = name.mid(1, name.size() - 2);
        name.replace(QRegularExpression(QStringLiteral(R"(\\(.))")), QStringLiteral("\\1"));
      }
      a.Name = name;
    } else {
      a.Address = item;
    }
    append(a);
  }
}

QString TEmailAddressList::EMailAddresses() const {
  QStringList out;
  for (const TEmailAddress &a : *this) {
    // Names are quoted where needed so that SetEMailAddresses reads them back as one item. Nothing
    // is encoded here, unlike in headerAddress.
    if (a.Name.isEmpty())
      out << a.Address;
    else
      out << (needsQuotes(a.Name) ? quoted(a.Name) : a.Name) + QStringLiteral(" <") + a.Address +
                 QLatin1Char('>');
  }
  return out.join(QStringLiteral(", "));
}

// ---- the message ------------------------------------------------------------------

QString PlainAddress(const QString &Address) {
  QString out;
  for (QChar c : Address)
    if (c.unicode() > 0x20 && c != u'<' && c != u'>' && c.unicode() != 0x7f) out += c;
  return out;
}

QString AttachmentContentType(const QString &Path, const QString &Type) {
  if (Type.contains(QLatin1Char('/'))) return Type.trimmed();
  if (!Type.trimmed().isEmpty()) return QStringLiteral("application/") + Type.trimmed();
  // MatchExtension goes by the file name alone and does not look into the file.
  const QMimeType mime = QMimeDatabase().mimeTypeForFile(Path, QMimeDatabase::MatchExtension);
  return mime.isValid() && !mime.isDefault() ? mime.name()
                                             : QStringLiteral("application/octet-stream");
}

QByteArray AssembleMessage(const TMailContent &Content, const QString &Domain,
                           const QDateTime &Date) {
  // The headers the caller may replace, and those it may not touch.
  static const QSet<QString> replaceable{"from", "to",         "cc",        "subject",
                                         "date", "message-id", "x-priority"};
  QSet<QString> replaced;
  QByteArray extra;
  // Printable ASCII except the colon, which ends a header's name. A header whose name does not
  // match is left out without an error.
  static const QRegularExpression fieldName(QStringLiteral("^[\\x21-\\x39\\x3b-\\x7e]+$"));
  for (const auto &[name, value] : Content.ExtraHeaders) {
    // A Bcc header would show the hidden recipients to everyone; the MIME headers have to agree
    // with the body built below.
    const QString lower = name.toLower();
    if (!fieldName.match(name).hasMatch() || lower == u"bcc" || lower == u"mime-version" ||
        lower.startsWith(u"content-"))
      continue;
    if (replaceable.contains(lower)) replaced.insert(lower);
    extra += header(name.toLatin1(), headerText(name, value));
  }

  QByteArray head;
  if (!replaced.contains("from")) head += header("From", headerAddress(Content.From));
  if (!replaced.contains("to") && !Content.Recipients.isEmpty())
    head += header("To", headerAddressList("To: ", Content.Recipients));
  if (!replaced.contains("cc") && !Content.CCList.isEmpty())
    head += header("Cc", headerAddressList("Cc: ", Content.CCList));
  if (!replaced.contains("subject"))
    head += header("Subject", headerText(QStringLiteral("Subject"), Content.Subject));
  if (!replaced.contains("date")) head += header("Date", dateText(Date).toLatin1());
  if (!replaced.contains("message-id"))
    head += header("Message-ID", messageId(Content, Domain).toUtf8());
  // Indexed by TMessagePriority, so mpHigh (1) gives "2 (High)". The empty entry holds the place
  // of mpNormal, which writes no header; the range check below keeps other values off the array.
  static const char *const priorities[] = {"1 (Highest)", "2 (High)", "", "4 (Low)", "5 (Lowest)"};
  if (!replaced.contains("x-priority") && Content.Priority != mpNormal &&
      Content.Priority >= mpHighest && Content.Priority <= mpLowest)
    head += header("X-Priority", priorities[Content.Priority]);
  // Replacing headers thus stand after the standard ones, in the caller's order.
  head += extra + header("MIME-Version", "1.0");

  Entity body;
  switch (Content.ContentType) {
    case ctUtf8: body = textEntity(Content.Body, "plain", false); break;
    case ctHtml:
      if (Content.Body.isEmpty()) {
        body = textEntity(Content.HTMLBody, "html", true);
      } else {
        body.Multipart = QStringLiteral("alternative");
        // The plain text goes first: in an "alternative" the parts run from the simplest to the
        // richest, and readers show the last one they can handle.
        body.Parts << textEntity(Content.Body, "plain", true)
                   << textEntity(Content.HTMLBody, "html", true);
      }
      break;
    default: body = textEntity(Content.Body, "plain", true); break;
  }

  Entity message;
  if (Content.AttachedFiles.isEmpty()) {
    message = body;
  } else {
    // The text, itself perhaps an "alternative" node, becomes the first part. A file that cannot
    // be read raises EFOpenError out of here, and no message results.
    message.Multipart = QStringLiteral("mixed");
    message.Parts << body;
    for (const QString &line : Content.AttachedFiles)
      if (!line.trimmed().isEmpty()) message.Parts << attachmentEntity(line);
  }
  // A leaf root already has its Content-Type lines, which follow the head; for a multipart root
  // serialize adds that line itself.
  message.Headers = head + message.Headers;
  return serialize(message);
}
