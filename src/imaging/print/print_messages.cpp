// The messages of printing. The print server's own texts are English: a printer's state is
// said through its state reasons mapped to Japanese, and a text of the server's is shown
// only when it is Japanese, never raw English inside a Japanese message.
#include "imaging/print/print_service.h"

namespace imaging::printing {

namespace {

// Only the last sentence of JobTroubleText uses this. Pending and held jobs share one word, as
// both are waiting; a state without a case gives 不明.
QString StateWord(int jobState)
{
    switch (jobState) {
    case cups::kPending:
    case cups::kHeld: return QStringLiteral("印刷待ち");
    case cups::kJobProcessing: return QStringLiteral("処理中");
    case cups::kJobStopped: return QStringLiteral("停止");
    default: return QStringLiteral("不明");
    }
}

// A text in brackets after a sentence, or nothing.
QString Bracketed(const QString& text) { return text.isEmpty() ? QString() : QStringLiteral("（%1）").arg(text); }

}  // namespace

// One character from the kana, kanji or half-width katakana ranges is enough, so a mixed text such
// as "Tray 2 用紙" passes, while plain English or an empty text does not.
bool IsJapaneseText(const QString& text)
{
    for (const QChar c : text)
        if ((c.unicode() >= 0x3040 && c.unicode() <= 0x30FF) || (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) ||
            (c.unicode() >= 0xFF61 && c.unicode() <= 0xFF9F))
            return true;
    return false;
}

QString ReasonsText(const QStringList& reasons)
{
    // The printer-state-reasons keywords a queue reports, without their "-report",
    // "-warning" or "-error" suffix.
    static const struct {
        const char* keyword;
        const char* text;
    } kReasons[] = {
        {"offline", "プリンタがオフラインです"},
        {"connecting-to-device", "プリンタに接続しています"},
        {"timed-out", "プリンタが応答しません"},
        {"shutdown", "プリンタの電源が切れています"},
        {"paused", "一時停止しています"},
        {"media-empty", "用紙がありません"},
        {"media-needed", "用紙がありません"},
        {"media-jam", "紙が詰まっています"},
        {"toner-empty", "トナーがありません"},
        {"toner-low", "トナーが残りわずかです"},
        {"marker-supply-empty", "インクがありません"},
        {"marker-supply-low", "インクが残りわずかです"},
        {"door-open", "カバーが開いています"},
        {"cover-open", "カバーが開いています"},
        {"input-tray-missing", "給紙トレイがありません"},
        {"output-area-full", "排紙トレイがいっぱいです"},
        {"cups-missing-filter", "印刷に必要なフィルタがありません"},
        {"cups-insecure-filter", "印刷に必要なフィルタを使えません"},
    };
    QStringList out;
    for (QString r : reasons) {
        // "media-empty-error" becomes "media-empty", the form the table holds.
        for (const char* suffix : {"-report", "-warning", "-error"})
            if (r.endsWith(QLatin1String(suffix))) r.chop(int(qstrlen(suffix)));
        for (const auto& k : kReasons) {
            const QString text = QString::fromUtf8(k.text);
            // Different keywords can share a text: media-empty and media-needed together give
            // 用紙がありません once. A keyword that is not in the table adds nothing, so the result can be
            // empty.
            if (r == QLatin1String(k.keyword) && !out.contains(text)) out << text;
        }
    }
    return out.join(QStringLiteral("、"));
}

QString ServerNotAnsweringText(const QString& server)
{
    return QStringLiteral("印刷サーバ「%1」が応答しません。印刷できませんでした。").arg(server);
}

QString ServerDownText(const QString& server)
{
    return QStringLiteral("印刷サーバ「%1」に接続できません。印刷できませんでした。").arg(server);
}

QString ServerFailedText(const QString& server, const QString& error)
{
    // An empty error is told as a failed connection. With an English one the sentence below stays,
    // but without its brackets.
    if (error.isEmpty()) return ServerDownText(server);
    // Both values go into one arg call, so a "%2" inside the server's name is not replaced in its
    // turn.
    return QStringLiteral("印刷サーバ「%1」がエラーを返しました%2。印刷できませんでした。")
        .arg(server, Bracketed(IsJapaneseText(error) ? error : QString()));
}

QString SubmitFailedText(const QString& printer, int status, const QString& error)
{
    // This case and the next are whole sentences of their own; the other statuses only supply the
    // bracketed reason for the common sentence at the end.
    if (status == cups::kStatusNotAccepting || status == cups::kStatusNotPossible)
        return QStringLiteral("プリンタ「%1」はジョブを受け付けていません。印刷できませんでした。").arg(printer);
    if (status == cups::kStatusNotFound)
        return QStringLiteral("プリンタ「%1」が見つかりません。印刷できませんでした。").arg(printer);
    QString why;
    switch (status) {
    case 0x0401:  // client-error-forbidden
    case 0x0402:  // client-error-not-authenticated
    case 0x0403:  // client-error-not-authorized
        why = QStringLiteral("印刷が許可されていません");
        break;
    case 0x040A:  // client-error-document-format-not-supported
        why = QStringLiteral("文書の形式を受け付けません");
        break;
    case 0x0504:  // server-error-device-error
        why = QStringLiteral("プリンタの故障");
        break;
    case 0x0507:  // server-error-busy
        why = QStringLiteral("印刷サーバが混み合っています");
        break;
    default:
        // Without a case for the status, the server's own text is the only clue; when it is not
        // Japanese, the brackets vanish.
        if (IsJapaneseText(error)) why = error;
    }
    return QStringLiteral("プリンタ「%1」に印刷できませんでした%2。").arg(printer, Bracketed(why));
}

QString JobTroubleText(const cups::JobStatus& s)
{
    const QString name = s.printer.name;
    QString because = ReasonsText(s.printer.reasons);
    // The printer's own message fills in only when no reason keyword gave a text.
    if (because.isEmpty() && IsJapaneseText(s.printer.stateMessage)) because = s.printer.stateMessage;
    const QString detail = Bracketed(because);
    // Tested first because an aborted job is no longer waiting, while each sentence below says
    // that it remains in the queue.
    if (s.state == cups::kAborted)
        return QStringLiteral("プリンタ「%1」での印刷が中止されました%2。").arg(name, detail);
    // Comes before the connection test, so a printer that is both stopped and unreachable is told
    // as stopped, with the reasons in brackets.
    if (s.printer.state == cups::kStopped)
        return QStringLiteral("プリンタ「%1」は停止しています%2。ジョブは印刷待ちのまま残っています。")
            .arg(name, detail);
    if (IsConnectionTrouble(s.printer.reasons))
        return QStringLiteral("プリンタ「%1」に接続できません%2。ジョブは印刷待ちのまま残っています。")
            .arg(name, detail);
    return QStringLiteral("プリンタ「%1」で印刷できません（状態: %2）%3。ジョブは印刷待ちのまま残っています。")
        .arg(name, StateWord(s.state), detail);
}

// Every outcome but NotAnswering is told as a failed connection. The second sentence leaves the
// result open, since the job was already handed over and may have been printed.
QString FollowerLostText(const QString& server, cups::Outcome outcome)
{
    const QString first = outcome == cups::Outcome::NotAnswering
                              ? QStringLiteral("印刷サーバ「%1」が応答しません。").arg(server)
                              : QStringLiteral("印刷サーバ「%1」に接続できません。").arg(server);
    return first + QStringLiteral("ジョブは印刷サーバに渡しましたが、印刷されたかどうか分かりません。");
}

// Gives only an opening clause ending in ため、, so the caller has to add what was done. Outcomes
// without a text of their own leave the switch for the connection wording at the end.
QString KeptBecause(cups::Outcome outcome, const QString& server)
{
    switch (outcome) {
    case cups::Outcome::NotAnswering: return QStringLiteral("印刷サーバ「%1」が応答しないため、").arg(server);
    case cups::Outcome::Failed: return QStringLiteral("印刷サーバ「%1」がエラーを返したため、").arg(server);
    case cups::Outcome::ServerDown:
    case cups::Outcome::NoServer:
    case cups::Outcome::Ok: break;
    }
    return QStringLiteral("印刷サーバ「%1」に接続できないため、").arg(server);
}

QString PrinterReplacedText(const QString& gone, const QString& instead)
{
    return QStringLiteral("前回選んだプリンタ「%1」が見つからないため、既定のプリンタ「%2」で印刷しました。")
        .arg(gone, instead);
}

}  // namespace imaging::printing
