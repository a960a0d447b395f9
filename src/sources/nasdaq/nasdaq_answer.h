#pragma once
// Nasdaq's quote API (US listings, no key), as pure functions: which of our
// symbols it takes and how it names them, its addresses, what an answer
// says (data, a symbol it does not know, a refusal), and an /info and a
// /summary answer read into a Quote whose figures mean what the quote
// service's page means by them, blank where they do not.
#include "quotes/number_format.h"
#include "quotes/quote.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace larkspire {

// Where the program asks it.
inline const QUrl kNasdaqAddress = QUrl(QStringLiteral("https://api.nasdaq.com"));

// The symbol as Nasdaq names it ("BRK-B" is "BRK.B"), or nothing for a
// symbol it does not list: a market suffix ("VOD.L", "7203.T"), an index
// ("^GSPC"), a currency pair ("EURUSD=X") or a coin ("BTC-USD").
std::optional<QString> nasdaqSymbol(const QString& upperSymbol);

// ".../api/quote/BRK.B/info?assetclass=stocks" and ".../summary?...".
QUrl nasdaqInfoUrl(const QUrl& base, const QString& nasdaqSymbol, const QString& assetClass);
QUrl nasdaqSummaryUrl(const QUrl& base, const QString& nasdaqSymbol, const QString& assetClass);

// What one answer says. Success is the envelope's rCode 200 whatever the
// HTTP status; rCode 400 is a symbol it does not know in that asset class.
struct NasdaqAnswer {
    enum class Kind { Data, Unknown, Refused, Other };
    Kind kind = Kind::Other;
    QJsonObject data;  // the envelope's "data", for Data
    QString said;      // in words: "HTTP 403 Forbidden", "rCode 400: Symbol not exists."
};
NasdaqAnswer readNasdaqAnswer(int httpStatus, const QString& body);

// A quote from an /info answer's data and, when it came, its /summary's
// (`summary` empty otherwise); `etf` for the etf asset class.
Quote nasdaqQuote(const QString& upperSymbol, const QJsonObject& info, const QJsonObject& summary, bool etf,
                  const NumberFormats& formats);

// The name without the listing's class words: "Apple Inc. Common Stock" is
// "Apple Inc.".
QString withoutClassWords(QString name);
// A figure as it writes it ("$341.07", "30,002,768", "+0.11", "1.53%") as
// the digits of a JSON number; nothing for "N/A", "NA", "", "--" or a text.
std::optional<QString> nasdaqNumber(const QString& text);
// "Sep 26, 2026 4:00 PM ET" (or "Closed at ..."), US Eastern time with its
// daylight saving, as UTC seconds; nothing for a date without a time.
std::optional<qint64> nasdaqTime(const QString& text);

} // namespace larkspire
