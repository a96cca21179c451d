#pragma once

// A task definition in memory: the element tree of a Task Scheduler 2.0 XML
// document. Elements the suite does not know are kept as they were read, so
// a definition made elsewhere keeps every part of it through a round trip.
// Known elements are inserted in the order the schema gives them; existing
// elements never move, so writing the same tree twice gives the same text.

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

class TTaskXmlNode {
 public:
  explicit TTaskXmlNode(QString name) : FName(std::move(name)) {}
  TTaskXmlNode(const TTaskXmlNode &) = delete;
  TTaskXmlNode &operator=(const TTaskXmlNode &) = delete;

  // The element's name as written (with a prefix when it had one).
  const QString &Name() const { return FName; }
  TTaskXmlNode *Parent() const { return FParent; }

  QString Attribute(const QString &name) const;
  void SetAttribute(const QString &name, const QString &value);
  const QList<std::pair<QString, QString>> &Attributes() const { return FAttributes; }

  // Character data of a leaf element.
  const QString &Text() const { return FText; }
  void SetText(const QString &text) { FText = text; }

  int ChildCount() const { return int(FChildren.size()); }
  TTaskXmlNode *ChildAt(int index) const { return FChildren[size_t(index)].get(); }
  // The first child of that name; nullptr when there is none.
  TTaskXmlNode *Child(const QString &name) const;
  // The first child of that name, created in schema order when missing.
  TTaskXmlNode *EnsureChild(const QString &name);
  // A new child at the end of the list (list elements: triggers, actions).
  TTaskXmlNode *AppendChild(const QString &name);
  void RemoveChild(TTaskXmlNode *child);
  // Removes every child of that name.
  void RemoveChildren(const QString &name);
  void ClearChildren() { FChildren.clear(); }
  int IndexOf(const TTaskXmlNode *child) const;

  // Shortcuts for leaf children: the text of a child (Default when there is
  // none); setting creates the child, an empty value with RemoveWhenEmpty
  // removes it.
  QString ChildText(const QString &name, const QString &defaultValue = {}) const;
  void SetChildText(const QString &name, const QString &value, bool removeWhenEmpty = true);
  // "true"/"1" and "false"/"0" as the schema's booleans.
  bool ChildBool(const QString &name, bool defaultValue) const;
  void SetChildBool(const QString &name, bool value);

  std::unique_ptr<TTaskXmlNode> Clone() const;

 private:
  friend class TTaskXmlDocument;
  QString FName;
  TTaskXmlNode *FParent = nullptr;
  QList<std::pair<QString, QString>> FAttributes;
  QString FText;
  std::vector<std::unique_ptr<TTaskXmlNode>> FChildren;
};

// A whole definition: the root element "Task".
class TTaskXmlDocument {
 public:
  TTaskXmlDocument();  // an empty task in the current schema version
  TTaskXmlNode *Root() const { return FRoot.get(); }

  // Parses Text; false (the document unchanged) when it is not well-formed
  // XML or its root element is not "Task". ErrorText says why.
  bool Parse(const QString &text, QString *errorText = nullptr);
  // The document as text: UTF-8 declaration, two-blank indentation.
  QString ToText() const;

  std::unique_ptr<TTaskXmlDocument> Clone() const;

  static const QString Namespace;

 private:
  std::unique_ptr<TTaskXmlNode> FRoot;
};

// Reads a whole XML file as text in whatever encoding it declares (UTF-16
// files from other systems included); false when it cannot be read.
bool ReadTaskXmlFile(const QString &fileName, QString &text);

// Writes a definition's text to a file as an export does: with a byte-order
// mark, in UTF-16 (little-endian, the form other systems export) or UTF-8,
// the declaration naming the encoding; written under a temporary name and
// renamed over the file. False with Error set when it cannot be written.
bool WriteTaskXmlFile(const QString &fileName, const QString &text, bool utf16,
                      QString *error = nullptr);
