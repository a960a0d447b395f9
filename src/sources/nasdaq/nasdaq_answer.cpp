/*
 * Translates Nasdaq's quote API into the program's terms. nasdaqSymbol maps a symbol to Nasdaq's
 * spelling, and the two URL builders form the info and summary addresses from it. readNasdaqAnswer
 * sorts a raw body into data, unknown, refused or other. nasdaqQuote turns an info object and a
 * summary object into a Quote, passing numbers and Eastern-time stamps through nasdaqNumber and
 * nasdaqTime and formatting figures through the figure table by sub-item.
 */
#include "sources/nasdaq/nasdaq_answer.h"

#include "core/plain_text.h"
#include "net/page_transfer.h"
#include "quotes/figure_table.h"
#include "quotes/quote_reading.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTime>

namespace larkspire {

namespace {

// A missing or non-string member reads as an empty string.
QString member(const QJsonObject& object, const char* key) { return object.value(QLatin1String(key)).toString(); }

// A /summary figure's value: {"label": ..., "value": "..."}.
QString summaryValue(const QJsonObject& summary, const char* key)
{
    // Each step gives an empty object on a missing key, so any gap yields an empty string rather
    // than failing.
    return summary.value(QStringLiteral("summaryData")).toObject().value(QLatin1String(key)).toObject().value(
        QStringLiteral("value")).toString();
}

// The day of the month of the n-th Sunday (1-based) of a month.
int nthSunday(int year, int month, int n)
{
    const int first = QDate(year, month, 1).dayOfWeek(); // 1 Monday .. 7 Sunday
    // (7 - first) % 7 is the number of days from the 1st to the first Sunday. A month starting on
    // a Wednesday (3) gives 4, so its first Sunday is the 5th and its second the 12th; a month
    // starting on a Sunday (7) gives 0.
    return 1 + (7 - first) % 7 + 7 * (n - 1);
}

// Whether a local time in New York is in daylight saving time: from the
// second Sunday of March, 2:00, to the first Sunday of November, 2:00.
bool easternSummerTime(const QDate& date, const QTime& time)
{
    const int y = date.year();
    // Tagging all three times as UTC keeps the machine's own time zone and its shifts out of the
    // comparison.
    const QDateTime local(date, time, Qt::UTC); // compared as plain local times
    const QDateTime starts(QDate(y, 3, nthSunday(y, 3, 2)), QTime(2, 0), Qt::UTC);
    const QDateTime ends(QDate(y, 11, nthSunday(y, 11, 1)), QTime(2, 0), Qt::UTC);
    // The start is inclusive and the end exclusive. For example, if March starts on a Friday (5),
    // summer time starts on the 10th at 2:00.
    return local >= starts && local < ends;
}

// The larger and the smaller of a range's two numbers, whichever order it
// writes them in.
std::optional<std::pair<QString, QString>> highAndLow(const QString& range, const QString& separator)
{
    // Needs exactly two parts. "12.50 / 11.80" and "11.80 / 12.50" both give ("12.50", "11.80").
    const QStringList parts = range.split(separator);
    if (parts.size() != 2)
        return std::nullopt;
    const auto a = nasdaqNumber(parts[0].trimmed());
    const auto b = nasdaqNumber(parts[1].trimmed());
    if (!a || !b)
        return std::nullopt;
    // Compared as doubles but returned as the cleaned text, so the figure keeps its written
    // digits.
    return a->toDouble() >= b->toDouble() ? std::pair(*a, *b) : std::pair(*b, *a);
}

void setFigure(Quote& quote, int subItem, const std::optional<QString>& raw, const NumberFormats& formats)
{
    // An absent value leaves the figure as it was; subItem counts from 1 while figures counts from
    // 0.
    if (raw)
        quote.figures[size_t(subItem - 1)] = figureFromRaw(figureAt(subItem), *raw, formats);
}

// The window's sub-items, by the figure's field name.
int subItemOf(const char* field)
{
    // Linear lookup in QuoteCellTable by field name; 0 when no cell has that field.
    for (const QuoteCell& cell : QuoteCellTable)
        if (qstrcmp(cell.field, field) == 0)
            return cell.subItem;
    return 0;
}

} // namespace

std::optional<QString> nasdaqSymbol(const QString& upperSymbol)
{
    // Accepts one to six letters with an optional dash and one or two letters: "BRK-B" passes,
    // while "VOD.L" and "^GSPC" fail.
    static const QRegularExpression listed(QStringLiteral("^[A-Z]{1,6}(-[A-Z]{1,2})?$"));
    if (!listed.match(upperSymbol).hasMatch())
        return std::nullopt; // a market suffix, "^", "=", digits
    const qsizetype dash = upperSymbol.indexOf(u'-');
    if (dash < 0)
        return upperSymbol;
    // A currency suffix is a coin or a pair, not a class of shares.
    static const QStringList currencies{QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("GBP"),
                                        QStringLiteral("USDT"), QStringLiteral("BTC"), QStringLiteral("ETH")};
    if (currencies.contains(upperSymbol.mid(dash + 1)))
        return std::nullopt;
    // A share-class dash becomes a dot, so "BRK-B" is asked for as "BRK.B".
    return upperSymbol.left(dash) + u'.' + upperSymbol.mid(dash + 1);
}

QUrl nasdaqInfoUrl(const QUrl& base, const QString& symbol, const QString& assetClass)
{
    QUrl url = base;
    // Only the path and query are replaced, so the base's scheme and host carry over.
    url.setPath(QStringLiteral("/api/quote/") + symbol + QStringLiteral("/info"));
    url.setQuery(QStringLiteral("assetclass=") + assetClass);
    return url;
}

QUrl nasdaqSummaryUrl(const QUrl& base, const QString& symbol, const QString& assetClass)
{
    QUrl url = base;
    url.setPath(QStringLiteral("/api/quote/") + symbol + QStringLiteral("/summary"));
    url.setQuery(QStringLiteral("assetclass=") + assetClass);
    return url;
}

NasdaqAnswer readNasdaqAnswer(int httpStatus, const QString& body)
{
    NasdaqAnswer answer;
    // http names the status with its phrase, for refusals. http200 shortens a 200 to "HTTP 200" in
    // the other messages; any other status reads the same in both.
    const QString http = QStringLiteral("HTTP %1 %2").arg(httpStatus).arg(httpStatusPhrase(httpStatus));
    const QString http200 = httpStatus == 200 ? QStringLiteral("HTTP 200") : http;
    // Refused is preset, so each early return below is a refusal; only the rCode checks further
    // down choose another kind.
    answer.kind = NasdaqAnswer::Kind::Refused;
    // An HTML body is checked before the status, so a 200 carrying a page still counts as refused.
    if (body.trimmed().startsWith(u'<')) {
        answer.said = QStringLiteral("a web page instead of data (") + http200 + QLatin1Char(')');
        return answer;
    }
    // A 403 or 429 with a non-HTML body is refused without being parsed.
    if (httpStatus == 403 || httpStatus == 429) {
        answer.said = http;
        return answer;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &error);
    // A body that parses but is an array or a scalar fails here too.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        answer.said = QStringLiteral("an answer that is not its data (") + http200 + QLatin1Char(')');
        return answer;
    }
    const QJsonValue status = document.object().value(QStringLiteral("status"));
    const QJsonValue rCode = status.toObject().value(QStringLiteral("rCode"));
    // rCode must be a JSON number; a string "200" does not pass.
    if (!status.isObject() || !rCode.isDouble()) {
        answer.said = QStringLiteral("data without its status (") + http200 + QLatin1Char(')');
        return answer;
    }
    const int code = rCode.toInt();
    const QJsonValue data = document.object().value(QStringLiteral("data"));
    // Data needs both rCode 200 and an object under "data"; rCode 200 with null data falls through
    // to Other.
    if (code == 200 && data.isObject()) {
        answer.kind = NasdaqAnswer::Kind::Data;
        answer.data = data.toObject();
        answer.said = QStringLiteral("rCode 200");
        return answer;
    }
    QString message;
    // Keeps the first non-empty errorMessage in bCodeMessage, cut to 200 characters before control
    // characters are removed.
    for (const QJsonValue& m : status.toObject().value(QStringLiteral("bCodeMessage")).toArray())
        message = message.isEmpty() ? withoutControlCharacters(m.toObject().value(QStringLiteral("errorMessage")).toString().left(200))
                                    : message;
    // rCode 400 is read as Unknown; any other code is Other.
    answer.kind = code == 400 ? NasdaqAnswer::Kind::Unknown : NasdaqAnswer::Kind::Other;
    answer.said = QStringLiteral("rCode %1").arg(code) + (message.isEmpty() ? QString() : QStringLiteral(": ") + message);
    return answer;
}

QString withoutClassWords(QString name)
{
    // One pass strips a trailing share phrase with an optional class, or a bare class. For
    // example, "Example Corp Class A Common Stock" becomes "Example Corp" in one pass, as does
    // "Example Corp, Class B".
    static const QRegularExpression classWords(QStringLiteral(
        "[\\s,-]*\\b(?:(?:Class [A-Z] )?(?:Common Stock|Common Shares|Ordinary Shares|Capital Stock|"
        "American Depositary Shares|Depositary Shares)|Class [A-Z])\\s*$"));
    // Stops as soon as a pass changes nothing, after three passes at most.
    for (int i = 0; i < 3; ++i) {
        const QString shorter = QString(name).remove(classWords).trimmed();
        if (shorter == name)
            break;
        name = shorter;
    }
    return name.trimmed();
}

std::optional<QString> nasdaqNumber(const QString& text)
{
    QString t = text.trimmed();
    // These placeholders for no value are treated as absent.
    if (t.isEmpty() || t == QStringLiteral("N/A") || t == QStringLiteral("NA") || t == QStringLiteral("--"))
        return std::nullopt;
    // The sign comes off before "$" and "%" are stripped and goes back on after. So "-$1,234.50"
    // becomes "-1234.50" and "+2.5%" becomes "2.5".
    const bool negative = t.startsWith(u'-');
    if (negative || t.startsWith(u'+'))
        t.remove(0, 1);
    if (t.startsWith(u'$'))
        t.remove(0, 1);
    if (t.endsWith(u'%'))
        t.chop(1);
    t.remove(u',');
    if (negative)
        t.prepend(u'-');
    // What is left must be a JSON number of at most 40 characters.
    if (t.size() > 40 || !isJsonNumber(t))
        return std::nullopt;
    return t;
}

std::optional<qint64> nasdaqTime(const QString& text)
{
    static const QRegularExpression stamp(
        QStringLiteral("([A-Z][a-z]{2}) (\\d{1,2}), (\\d{4}) (\\d{1,2}):(\\d{2}) (AM|PM) ET$"));
    // Only the end is anchored, so text before the month is allowed; the stamp must close with the
    // 12-hour time, AM or PM, and "ET".
    const QRegularExpressionMatch m = stamp.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    static const QStringList months{QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                                    QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                                    QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                                    QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    // An unknown abbreviation gives -1 here, so month becomes 0 and is rejected below.
    const int month = int(months.indexOf(m.captured(1))) + 1;
    int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    if (month == 0 || hour < 1 || hour > 12 || minute > 59)
        return std::nullopt;
    // 12 AM becomes 0 and 12 PM stays 12; 4:05 PM gives 16:05.
    hour = hour % 12 + (m.captured(6) == QStringLiteral("PM") ? 12 : 0);
    const QDate date(m.captured(3).toInt(), month, m.captured(2).toInt());
    if (!date.isValid())
        return std::nullopt;
    const QTime time(hour, minute);
    // The Eastern wall time is read as if it were UTC and the zone's offset is added. For example,
    // 16:05 is 20:05 UTC in summer time and 21:05 UTC in winter.
    const int offsetHours = easternSummerTime(date, time) ? 4 : 5;
    return QDateTime(date, time, Qt::UTC).toSecsSinceEpoch() + offsetHours * 3600;
}

Quote nasdaqQuote(const QString& upperSymbol, const QJsonObject& info, const QJsonObject& summary, bool etf,
                  const NumberFormats& formats)
{
    Quote quote;
    quote.symbol = upperSymbol;
    // Never another instrument's figures.
    const QString answered = member(info, "symbol");
    // An answer for another instrument returns a quote with found false. Comparison is against
    // Nasdaq's spelling, so "BRK-B" matches "brk.b"; an info with no symbol member is accepted.
    if (!answered.isEmpty() && answered.compare(nasdaqSymbol(upperSymbol).value_or(QString()), Qt::CaseInsensitive) != 0)
        return quote;
    quote.found = true;
    if (QString name = withoutClassWords(withoutControlCharacters(member(info, "companyName"))); !name.isEmpty())
        quote.name = name.left(kMaxNameChars);
    const QJsonObject primary = info.value(QStringLiteral("primaryData")).toObject();
    const QJsonObject secondary = info.value(QStringLiteral("secondaryData")).toObject();
    const QString status = member(info, "marketStatus");
    // Each session is recognized in two spellings. An unrecognized status leaves both marketState
    // and, below, price unset.
    const bool pre = status == QStringLiteral("Pre-Market") || status == QStringLiteral("Pre Market");
    const bool post = status == QStringLiteral("After-Hours") || status == QStringLiteral("After Hours");
    const bool open = status == QStringLiteral("Open") || status == QStringLiteral("Market Open");
    const bool closed = status == QStringLiteral("Closed") || status == QStringLiteral("Market Closed");
    if (pre || post || open || closed)
        quote.marketState = pre ? QStringLiteral("PRE") : post ? QStringLiteral("POST")
                            : open ? QStringLiteral("REGULAR") : QStringLiteral("CLOSED");
    // In an extended session the primary data is that session's trade and
    // the secondary the regular close.
    const bool extended = (pre || post) && !secondary.isEmpty();
    // When an extended session has no secondary data, the primary data stands in for the regular
    // figures.
    const QJsonObject& regular = extended ? secondary : primary;
    // The extended session's trade and when it was made.
    if (post) {
        // After hours the latest trade fills the post-market figure. Before the market opens, it
        // goes to preMarketPrice, which is set as a field rather than through the figure table.
        setFigure(quote, subItemOf("postMarketPrice"), nasdaqNumber(member(primary, "lastSalePrice")), formats);
        quote.postMarketTime = nasdaqTime(member(primary, "lastTradeTimestamp"));
    } else if (pre) {
        quote.preMarketPrice = nasdaqNumber(member(primary, "lastSalePrice"));
        quote.preMarketTime = nasdaqTime(member(primary, "lastTradeTimestamp"));
    }
    if (pre || post || open || closed)
        quote.price = nasdaqNumber(member(regular, "lastSalePrice"));
    QString timestamp = member(regular, "lastTradeTimestamp");
    if (timestamp.startsWith(QStringLiteral("Closed at "), Qt::CaseInsensitive))
        timestamp.remove(0, 10);
    quote.time = nasdaqTime(timestamp);
    // The summary's "TodayHighLow" with "/" is tried first, then the info's key-stats day range
    // with " - ".
    auto range = highAndLow(summaryValue(summary, "TodayHighLow"), QStringLiteral("/"));
    if (!range)
        range = highAndLow(info.value(QStringLiteral("keyStats")).toObject().value(QStringLiteral("dayrange"))
                               .toObject().value(QStringLiteral("value")).toString(),
                           QStringLiteral(" - "));
    if (range) {
        setFigure(quote, subItemOf("high"), range->first, formats);
        setFigure(quote, subItemOf("low"), range->second, formats);
    }
    // Volume comes from the primary data first, then from the summary's share volume.
    auto volume = nasdaqNumber(member(primary, "volume"));
    if (!volume)
        volume = nasdaqNumber(summaryValue(summary, "ShareVolume"));
    setFigure(quote, subItemOf("volume"), volume, formats);
    // A 65-day average is a three-month one; a stock's "Average Volume"
    // states no window and stays blank.
    if (etf)
        setFigure(quote, subItemOf("averageVolume"), nasdaqNumber(summaryValue(summary, "AvgDailyVol65Days")), formats);
    setFigure(quote, subItemOf("marketCap"), nasdaqNumber(summaryValue(summary, "MarketCap")), formats);
    setFigure(quote, subItemOf("previousClose"), nasdaqNumber(summaryValue(summary, "PreviousClose")), formats);
    // The info's exchange wins, else the summary's. One longer than kMaxContextChars is dropped,
    // not cut.
    QString exchange = withoutControlCharacters(member(info, "exchange"));
    if (exchange.isEmpty())
        exchange = withoutControlCharacters(summaryValue(summary, "Exchange"));
    if (!exchange.isEmpty() && exchange.size() <= kMaxContextChars)
        quote.exchange = exchange;
    // Its change figures are not the page's in every session, and it names
    // no kind of instrument as the page does: those stay blank.
    quote.currency = QStringLiteral("USD");
    return quote;
}

} // namespace larkspire
