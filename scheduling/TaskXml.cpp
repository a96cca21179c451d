/*
 * Turns task XML into a tree of owned nodes and back into text, and moves that text between
 * strings and files. Reading goes from file bytes to a decoded string without its XML declaration,
 * then through the stream reader into nodes appended in document order; writing walks the tree
 * recursively. Edits look children up by local name, and a child that has to be created is placed
 * by a table of schema orders. A parent owns its children, and the link back to the parent is a
 * plain pointer, so it has to be set wherever a node is attached.
 */
#include "TaskXml.h"

#include <QFile>
#include <QSaveFile>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

const QString TTaskXmlDocument::Namespace =
    QStringLiteral("http://schemas.microsoft.com/windows/2004/02/mit/task");

namespace {

// The local part of an element name ("task:Settings" -> "Settings").
QString localName(const QString &name) {
  const qsizetype colon = name.indexOf(QLatin1Char(':'));
  return colon < 0 ? name : name.mid(colon + 1);
}

// The order in which the schema lists the children of the elements that the
// suite writes. Unknown names sort after every known one.
const QHash<QString, QStringList> &childOrders() {
  // Built once, on the first call, and shared read-only afterwards. An element without an entry
  // gets an empty list from value(), which leaves its children unordered.
  static const QHash<QString, QStringList> orders = [] {
    QHash<QString, QStringList> o;
    // The children that the trigger kinds have in common. They come first in each trigger's list,
    // so the fields of one kind are inserted after them.
    const QStringList triggerBase = {QStringLiteral("Repetition"), QStringLiteral("StartBoundary"),
                                     QStringLiteral("EndBoundary"),
                                     QStringLiteral("ExecutionTimeLimit"),
                                     QStringLiteral("Enabled")};
    o[QStringLiteral("Task")] = {QStringLiteral("RegistrationInfo"),
                                 QStringLiteral("Triggers"),
                                 QStringLiteral("Principals"),
                                 QStringLiteral("Settings"),
                                 QStringLiteral("Data"),
                                 QStringLiteral("Actions")};
    o[QStringLiteral("RegistrationInfo")] = {
        QStringLiteral("Date"),          QStringLiteral("Author"),
        QStringLiteral("Version"),       QStringLiteral("Description"),
        QStringLiteral("URI"),           QStringLiteral("Source"),
        QStringLiteral("Documentation"), QStringLiteral("SecurityDescriptor")};
    o[QStringLiteral("Principal")] = {QStringLiteral("UserId"), QStringLiteral("GroupId"),
                                      QStringLiteral("DisplayName"), QStringLiteral("LogonType"),
                                      QStringLiteral("RunLevel")};
    o[QStringLiteral("Settings")] = {QStringLiteral("MultipleInstancesPolicy"),
                                     QStringLiteral("DisallowStartIfOnBatteries"),
                                     QStringLiteral("StopIfGoingOnBatteries"),
                                     QStringLiteral("AllowHardTerminate"),
                                     QStringLiteral("StartWhenAvailable"),
                                     QStringLiteral("RunOnlyIfNetworkAvailable"),
                                     QStringLiteral("IdleSettings"),
                                     QStringLiteral("AllowStartOnDemand"),
                                     QStringLiteral("Enabled"),
                                     QStringLiteral("Hidden"),
                                     QStringLiteral("RunOnlyIfIdle"),
                                     QStringLiteral("WakeToRun"),
                                     QStringLiteral("ExecutionTimeLimit"),
                                     QStringLiteral("DeleteExpiredTaskAfter"),
                                     QStringLiteral("Priority"),
                                     QStringLiteral("RestartOnFailure")};
    o[QStringLiteral("IdleSettings")] = {QStringLiteral("Duration"), QStringLiteral("WaitTimeout"),
                                         QStringLiteral("StopOnIdleEnd"),
                                         QStringLiteral("RestartOnIdle")};
    o[QStringLiteral("RestartOnFailure")] = {QStringLiteral("Interval"), QStringLiteral("Count")};
    o[QStringLiteral("Repetition")] = {QStringLiteral("Interval"), QStringLiteral("Duration"),
                                       QStringLiteral("StopAtDurationEnd")};
    o[QStringLiteral("Exec")] = {QStringLiteral("Command"), QStringLiteral("Arguments"),
                                 QStringLiteral("WorkingDirectory")};
    o[QStringLiteral("TimeTrigger")] = triggerBase + QStringList{QStringLiteral("RandomDelay")};
    o[QStringLiteral("CalendarTrigger")] =
        triggerBase + QStringList{QStringLiteral("RandomDelay"), QStringLiteral("ScheduleByDay"),
                                  QStringLiteral("ScheduleByWeek"),
                                  QStringLiteral("ScheduleByMonth"),
                                  QStringLiteral("ScheduleByMonthDayOfWeek")};
    o[QStringLiteral("BootTrigger")] = triggerBase + QStringList{QStringLiteral("Delay")};
    o[QStringLiteral("RegistrationTrigger")] = o[QStringLiteral("BootTrigger")];
    o[QStringLiteral("LogonTrigger")] =
        triggerBase + QStringList{QStringLiteral("UserId"), QStringLiteral("Delay")};
    o[QStringLiteral("EventTrigger")] =
        triggerBase +
        QStringList{QStringLiteral("Subscription"),       QStringLiteral("Delay"),
                    QStringLiteral("PeriodOfOccurrence"), QStringLiteral("NumberOfOccurrences"),
                    QStringLiteral("MatchingElement"),    QStringLiteral("ValueQueries")};
    o[QStringLiteral("IdleTrigger")] = triggerBase;
    o[QStringLiteral("SessionStateChangeTrigger")] =
        triggerBase + QStringList{QStringLiteral("Delay"), QStringLiteral("UserId"),
                                  QStringLiteral("StateChange")};
    o[QStringLiteral("ScheduleByDay")] = {QStringLiteral("DaysInterval")};
    o[QStringLiteral("ScheduleByWeek")] = {QStringLiteral("DaysOfWeek"),
                                           QStringLiteral("WeeksInterval")};
    o[QStringLiteral("ScheduleByMonth")] = {QStringLiteral("DaysOfMonth"),
                                            QStringLiteral("Months")};
    o[QStringLiteral("ScheduleByMonthDayOfWeek")] = {
        QStringLiteral("Weeks"), QStringLiteral("DaysOfWeek"), QStringLiteral("Months")};
    o[QStringLiteral("DaysOfWeek")] = {QStringLiteral("Sunday"),   QStringLiteral("Monday"),
                                       QStringLiteral("Tuesday"),  QStringLiteral("Wednesday"),
                                       QStringLiteral("Thursday"), QStringLiteral("Friday"),
                                       QStringLiteral("Saturday")};
    o[QStringLiteral("Months")] = {
        QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
        QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
        QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
        QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
    return o;
  }();
  return orders;
}

// Position of a name in an order list, or the list's size when it is not there. For
// RestartOnFailure, Interval gives 0, Count gives 1 and anything else 2. With an empty list each
// name gets 0.
int rankOf(const QStringList &order, const QString &name) {
  const qsizetype i = order.indexOf(localName(name));
  return i < 0 ? int(order.size()) : int(i);
}

// Writes names and attributes just as they are stored, prefixes and xmlns declarations included.
// Text goes before the children, so where an element has both, their original interleaving is not
// reproduced.
void writeNode(QXmlStreamWriter &w, const TTaskXmlNode &node) {
  w.writeStartElement(node.Name());
  for (const auto &[name, value] : node.Attributes()) w.writeAttribute(name, value);
  if (!node.Text().isEmpty()) w.writeCharacters(node.Text());
  for (int i = 0; i < node.ChildCount(); ++i) writeNode(w, *node.ChildAt(i));
  w.writeEndElement();
}

}  // namespace

// A missing attribute and one with an empty value both give an empty string; callers cannot tell
// them apart.
QString TTaskXmlNode::Attribute(const QString &name) const {
  for (const auto &[n, v] : FAttributes)
    if (n == name) return v;
  return {};
}

// An existing attribute changes in place, so the order in which attributes are written stays the
// same.
void TTaskXmlNode::SetAttribute(const QString &name, const QString &value) {
  for (auto &[n, v] : FAttributes)
    if (n == name) {
      v = value;
      return;
    }
  FAttributes.append({name, value});
}

// The prefix is stripped from the stored name only: "task:Settings" is found by "Settings", but
// not by "task:Settings".
TTaskXmlNode *TTaskXmlNode::Child(const QString &name) const {
  for (const auto &c : FChildren)
    if (localName(c->FName) == name) return c.get();
  return nullptr;
}

TTaskXmlNode *TTaskXmlNode::EnsureChild(const QString &name) {
  if (TTaskXmlNode *existing = Child(name)) return existing;
  auto node = std::make_unique<TTaskXmlNode>(name);
  node->FParent = this;
  // Taken before the move below empties the smart pointer. The node itself stays where it is on
  // the heap, so the address remains valid when the vector grows or shifts.
  TTaskXmlNode *result = node.get();
  // Before the first sibling that the schema puts after it.
  const auto order = childOrders().value(localName(FName));
  // Example under Settings: Hidden has rank 9. With Enabled (8) and Priority (14) present, the
  // search passes Enabled, stops at Priority and inserts between them. Unknown siblings have rank
  // 16, so a known child goes before the first of them. Under a parent without an order list all
  // ranks are 0 and the child lands at the end.
  const int rank = rankOf(order, name);
  auto pos = FChildren.begin();
  while (pos != FChildren.end() && rankOf(order, (*pos)->FName) <= rank) ++pos;
  FChildren.insert(pos, std::move(node));
  return result;
}

// Neither looks for an existing child nor consults the schema order, so repeated names are
// possible. Parse depends on that to keep the children in the order in which it reads them.
TTaskXmlNode *TTaskXmlNode::AppendChild(const QString &name) {
  auto node = std::make_unique<TTaskXmlNode>(name);
  node->FParent = this;
  FChildren.push_back(std::move(node));
  return FChildren.back().get();
}

// Compares addresses, not names, and looks at direct children only. Erasing destroys the child
// with its whole subtree, so pointers to any of these nodes must not be used afterwards. A pointer
// that is not a child changes nothing.
void TTaskXmlNode::RemoveChild(TTaskXmlNode *child) {
  for (auto it = FChildren.begin(); it != FChildren.end(); ++it)
    if (it->get() == child) {
      FChildren.erase(it);
      return;
    }
}

void TTaskXmlNode::RemoveChildren(const QString &name) {
  // Erasing in one pass keeps the remaining children in their order. Pointers to the removed nodes
  // become invalid.
  std::erase_if(FChildren, [&](const auto &c) { return localName(c->FName) == name; });
}

// Finds direct children only; -1 for a deeper node, a foreign one or nullptr.
int TTaskXmlNode::IndexOf(const TTaskXmlNode *child) const {
  for (size_t i = 0; i < FChildren.size(); ++i)
    if (FChildren[i].get() == child) return int(i);
  return -1;
}

// The default stands in for a missing child only. A child that is present but blank gives an empty
// string.
QString TTaskXmlNode::ChildText(const QString &name, const QString &defaultValue) const {
  const TTaskXmlNode *c = Child(name);
  return c ? c->FText.trimmed() : defaultValue;
}

// Removal takes out each child of that name, while setting changes just the first. With
// removeWhenEmpty false an empty value leaves an empty element in the tree.
void TTaskXmlNode::SetChildText(const QString &name, const QString &value, bool removeWhenEmpty) {
  if (value.isEmpty() && removeWhenEmpty) {
    RemoveChildren(name);
    return;
  }
  EnsureChild(name)->FText = value;
}

bool TTaskXmlNode::ChildBool(const QString &name, bool defaultValue) const {
  const TTaskXmlNode *c = Child(name);
  if (!c) return defaultValue;
  // The comparison is case-sensitive after trimming: " true " counts as true, but "True" falls
  // through to the default, as does an empty element.
  const QString t = c->FText.trimmed();
  if (t == QLatin1String("true") || t == QLatin1String("1")) return true;
  if (t == QLatin1String("false") || t == QLatin1String("0")) return false;
  return defaultValue;
}

void TTaskXmlNode::SetChildBool(const QString &name, bool value) {
  EnsureChild(name)->FText = value ? QStringLiteral("true") : QStringLiteral("false");
}

// Copies the subtree recursively. The copy's own parent stays null, because it is not attached to
// anything yet.
std::unique_ptr<TTaskXmlNode> TTaskXmlNode::Clone() const {
  auto copy = std::make_unique<TTaskXmlNode>(FName);
  copy->FAttributes = FAttributes;
  copy->FText = FText;
  for (const auto &c : FChildren) {
    auto child = c->Clone();
    // The nested Clone returned a child without a parent. Without this line Parent() would give
    // nullptr inside the copied tree.
    child->FParent = copy.get();
    copy->FChildren.push_back(std::move(child));
  }
  return copy;
}

TTaskXmlDocument::TTaskXmlDocument()
    : FRoot(std::make_unique<TTaskXmlNode>(QStringLiteral("Task"))) {
  // The namespace is an ordinary attribute here, since the tree is written without namespace
  // handling. This matches the form in which Parse stores a declaration.
  FRoot->SetAttribute(QStringLiteral("version"), QStringLiteral("1.4"));
  FRoot->SetAttribute(QStringLiteral("xmlns"), Namespace);
}

bool TTaskXmlDocument::Parse(const QString &text, QString *errorText) {
  QXmlStreamReader reader(text);
  // With namespace processing off, qualified names arrive as written and an undeclared prefix is
  // no error, so the tree can give the same prefixes back.
  reader.setNamespaceProcessing(false);
  std::unique_ptr<TTaskXmlNode> root;
  // The innermost element still open: null before the root starts and again after it ends. The new
  // tree hangs on the local root until parsing has succeeded, which is what leaves the document
  // unchanged on failure.
  TTaskXmlNode *current = nullptr;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement()) {
      const QString name = reader.qualifiedName().toString();
      TTaskXmlNode *node;
      if (!current) {
        if (root) break;  // a second root cannot occur in well-formed XML
        root = std::make_unique<TTaskXmlNode>(name);
        node = root.get();
      } else {
        node = current->AppendChild(name);
      }
      for (const QXmlStreamAttribute &a : reader.attributes())
        node->FAttributes.append({a.qualifiedName().toString(), a.value().toString()});
      for (const QXmlStreamNamespaceDeclaration &ns : reader.namespaceDeclarations()) {
        const QString prefix = ns.prefix().toString();
        const QString name =
            prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix;
        // Without namespace processing the reader may report a declaration
        // as an attribute as well.
        if (node->Attribute(name).isEmpty())
          node->FAttributes.append({name, ns.namespaceUri().toString()});
      }
      current = node;
    } else if (reader.isEndElement()) {
      // Text between child elements is layout only.
      if (current->ChildCount() > 0 && current->FText.trimmed().isEmpty()) current->FText.clear();
      // At the end of the root this becomes null, and the test in the next branch then ignores
      // line breaks that follow the root.
      current = current->Parent();
    } else if (reader.isCharacters() && current) {
      // Appended rather than assigned, because the reader can deliver one element's text in
      // several pieces, for example around a comment or a CDATA section.
      current->FText += reader.text();
    }
  }
  // The reader's error is tested first because a broken text can still have produced a root. The
  // local name is compared, so a prefixed root such as "task:Task" is accepted.
  if (reader.hasError() || !root || localName(root->Name()) != QLatin1String("Task")) {
    if (errorText)
      *errorText = reader.hasError() ? reader.errorString()
                                     : QStringLiteral("The root element is not a task");
    return false;
  }
  // Destroys the previous tree. Node pointers obtained from Root() before a successful Parse are
  // invalid from here on.
  FRoot = std::move(root);
  return true;
}

QString TTaskXmlDocument::ToText() const {
  QString text;
  QXmlStreamWriter w(&text);
  // The added line breaks and blanks do not pile up over round trips: Parse clears blank text from
  // elements that have children.
  w.setAutoFormatting(true);
  w.setAutoFormattingIndent(2);
  w.writeStartDocument(QStringLiteral("1.0"));
  writeNode(w, *FRoot);
  w.writeEndDocument();
  // The writer declares no encoding for a string; files are UTF-8.
  text.replace(QStringLiteral("<?xml version=\"1.0\"?>"),
               QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
  return text;
}

std::unique_ptr<TTaskXmlDocument> TTaskXmlDocument::Clone() const {
  auto copy = std::make_unique<TTaskXmlDocument>();
  // Replaces the default root that the constructor made, so nothing of the empty task remains in
  // the copy.
  copy->FRoot = FRoot->Clone();
  return copy;
}

bool ReadTaskXmlFile(const QString &fileName, QString &text) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray data = file.read(16 * 1024 * 1024);
  // A UTF-16 byte-order mark (files exported elsewhere), else UTF-8.
  QString decoded;
  // fromUtf16 counts 16-bit units, hence the halved size: a 12-byte file has 2 bytes of mark and
  // 10 of text, which makes 5 units. An odd last byte is dropped.
  if (data.startsWith("\xFF\xFE"))
    decoded = QString::fromUtf16(reinterpret_cast<const char16_t *>(data.constData() + 2),
                                 (data.size() - 2) / 2);
  else if (data.startsWith("\xFE\xFF")) {
    // Big-endian text is swapped pairwise in a copy, so 00 41 becomes 41 00 before decoding. The
    // loop condition leaves an unpaired last byte alone.
    QByteArray swapped = data.mid(2);
    for (qsizetype i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    decoded = QString::fromUtf16(reinterpret_cast<const char16_t *>(swapped.constData()),
                                 swapped.size() / 2);
  } else {
    decoded = QString::fromUtf8(data.startsWith("\xEF\xBB\xBF") ? data.mid(3) : data);
  }
  // A string carries no encoding: drop the declaration's claim of one.
  static const QRegularExpression declaration(QStringLiteral("^\\s*<\\?xml[^>]*\\?>"));
  text = decoded;
  text.remove(declaration);
  return true;
}

bool WriteTaskXmlFile(const QString &fileName, const QString &text, bool utf16, QString *error) {
  static const QRegularExpression declaration(QStringLiteral("^\\s*<\\?xml[^>]*\\?>"));
  QString body = text;
  body.remove(declaration);
  // arg() works on the short literal before the body is joined to it, so a "%1" inside the task's
  // own text is not replaced. A body that already starts with a line break, as the text from
  // ToText does after its declaration is removed, gets no second one.
  body = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>")
             .arg(utf16 ? QStringLiteral("UTF-16") : QStringLiteral("UTF-8")) +
         (body.startsWith(u'\n') ? QString() : QStringLiteral("\n")) + body;
  QByteArray data;
  if (utf16) {
    data = QByteArray("\xFF\xFE", 2);
    // The low byte goes first whatever the byte order of the machine: U+0041 becomes 41 00.
    // Characters beyond U+FFFF are two QChars in the string and come out as a surrogate pair.
    for (QChar c : body) {
      data.append(char(c.unicode() & 0xFF));
      data.append(char(c.unicode() >> 8));
    }
  } else {
    data = QByteArray("\xEF\xBB\xBF") + body.toUtf8();
  }
  QSaveFile file(fileName);
  // The order matters: commit() runs only after a complete write and is what replaces the target.
  // When an earlier step fails, the temporary file is discarded and an existing target keeps its
  // content.
  if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}
