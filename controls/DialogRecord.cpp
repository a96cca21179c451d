#include "DialogRecord.h"

#include "ActionRecord.h"
#include "InitProg.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStringList>

namespace {

// The script of answers and how many boxes of this process have used it;
// a new script starts from its first word.
QMutex gScriptLock;
QString gScript;
int gAnswered = 0;

// The word for the next box: empty when the script is used up.
QString NextScriptedAnswer() {
  const QString script = qEnvironmentVariable("CORVANE_DIALOG_ANSWERS");
  QMutexLocker lock(&gScriptLock);
  if (script != gScript) {
    gScript = script;
    gAnswered = 0;
  }
  const QStringList words = script.split(QLatin1Char(','), Qt::SkipEmptyParts);
  return gAnswered < words.size() ? words.at(gAnswered++).trimmed().toLower() : QString();
}

}  // namespace

bool DialogRecorded() { return !ActionRecordFile("CORVANE_DIALOG_LOG").isEmpty(); }

int RecordDialog(const QString &Type, const QString &Caption, const QString &Text,
                 const QList<TDialogButton> &Buttons, int DefaultResult) {
  int result = DefaultResult;
  QString answer;
  for (const TDialogButton &b : Buttons)
    if (b.Result == DefaultResult) answer = b.Name;
  const QString wanted = NextScriptedAnswer();
  for (const TDialogButton &b : Buttons)
    if (!wanted.isEmpty() && b.Name == wanted) {
      result = b.Result;
      answer = b.Name;
    }
  QJsonArray names;
  for (const TDialogButton &b : Buttons) names.append(b.Name);
  const QJsonObject record{
      {QStringLiteral("program"), ProgramName}, {QStringLiteral("type"), Type},
      {QStringLiteral("caption"), Caption},     {QStringLiteral("text"), Text},
      {QStringLiteral("buttons"), names},       {QStringLiteral("answer"), answer}};
  AppendActionRecord(ActionRecordFile("CORVANE_DIALOG_LOG"),
                     QJsonDocument(record).toJson(QJsonDocument::Compact));
  return result;
}
