/*
 * Answers requests in the shape of the Nasdaq quote API for the symbols listed in stocks and etfs.
 * answer records each arrival time and request, then asks usual for a body and attaches delayMs.
 * usual lets an optional fault hook answer first, then reads the target as /api/quote/SYMBOL/info
 * or /summary with an assetclass item. It builds a fixed body from a number derived from the
 * symbol, and any other request gets the "Symbol not exists" envelope with rCode 400. mostAtOnce
 * counts overlapping requests from the recorded arrivals.
 */
#include "support/nasdaq_stand_in.h"

#include <QUrl>
#include <QUrlQuery>

namespace larkspire::test {

namespace {

// Every answer, the refusal included, is served as JSON with HTTP defaults, so only the envelope's
// rCode tells the kinds apart.
Response json(const QByteArray& body)
{
    Response r;
    r.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    r.body = body;
    return r;
}

// The tail that closes an envelope after its data object, with rCode 200.
const QByteArray kOk = R"("message":null,"status":{"rCode":200,"bCodeMessage":null,"developerMessage":null}})";
const QByteArray kUnknown = R"({"data":null,"message":null,"status":{"rCode":400,"bCodeMessage":[{"code":1001,)"
                            R"("errorMessage":"Symbol not exists."}],"developerMessage":null}})";

// A stable number from 0 to 899 per symbol, so repeated runs give each symbol the same price and
// figures. For example "A" (65) gives 65, and priceOf gives "165.25".
int numberOf(const QString& symbol)
{
    int n = 0;
    for (const QChar c : symbol)
        n = (n * 31 + c.unicode()) % 900;
    return n;
}

} // namespace

// The price always ends in .25 and lies between 100.25 and 999.25.
QString NasdaqStandIn::priceOf(const QString& symbol) { return QStringLiteral("%1.25").arg(100 + numberOf(symbol)); }

// For each arrival, it counts the arrivals at or before it that are within half a delay. With
// delayMs 100 and arrivals at 0, 30 and 60, the count for 60 takes 30 and 60 (2), and the count
// for 30 takes 0 and 30 (2), so the result is 2.
int NasdaqStandIn::mostAtOnce() const
{
    // A request answered leaves room for the next no sooner than its answer
    // left; the first half of that time is surely still its own (timers and
    // millisecond clocks are not exact at the edge).
    int most = 0;
    for (const qint64 at : m_arrivals)
        most = std::max<int>(most, int(std::count_if(m_arrivals.begin(), m_arrivals.end(), [&](qint64 other) {
                                 return other <= at && at < other + delayMs / 2;
                             })));
    return most;
}

Response NasdaqStandIn::answer(const Request& request)
{
    // The clock starts on the first request, so arrivals are milliseconds since then.
    if (!m_clock.isValid())
        m_clock.start();
    m_arrivals << m_clock.elapsed();
    requests << request;
    Response r = usual(request);
    r.delayMs = delayMs;
    return r;
}

Response NasdaqStandIn::usual(const Request& request)
{
    // A fault hook that returns nothing lets the usual answer through. This lets a test disturb
    // only some requests.
    if (fault)
        if (auto r = fault(request))
            return *r;
    // A scheme and host are prefixed only so that QUrl can split the target into path and query.
    const QUrl url = QUrl::fromEncoded("http://x" + request.target);
    const QStringList path = url.path().split(QLatin1Char('/')); // "", api, quote, SYM, info
    const QString assetClass = QUrlQuery(url).queryItemValue(QStringLiteral("assetclass"));
    // The split path has five parts because the leading "/" yields an empty first part.
    if (path.size() != 5 || path[1] != QStringLiteral("api") || path[2] != QStringLiteral("quote"))
        return json(kUnknown);
    const QString symbol = path[3];
    const bool etf = etfs.contains(symbol);
    // A symbol in etfs must be asked for with assetclass=etf, and otherwise it must be in stocks
    // and asked for with stocks. A symbol in both lists counts as an ETF.
    if (!(etf ? assetClass == QStringLiteral("etf") : stocks.contains(symbol) && assetClass == QStringLiteral("stocks")))
        return json(kUnknown);
    const QByteArray sym = symbol.toLatin1();
    const QByteArray price = "$" + priceOf(symbol).toLatin1();
    const int n = numberOf(symbol);
    // The info body's company name ends in class words, so withoutClassWords has something to
    // remove. Its volume and the high end of its day range vary with the symbol's number.
    if (path[4] == QStringLiteral("info"))
        return json(R"({"data":{"symbol":")" + sym + R"(","companyName":")" + sym +
                    (etf ? QByteArray(" Gold Trust ETF") : QByteArray(" Corp. Class A Common Stock")) +
                    R"(","exchange":"NASDAQ-GS","marketStatus":"Closed","assetClass":")" + (etf ? "ETF" : "STOCKS") +
                    R"(","primaryData":{"lastSalePrice":")" + price +
                    R"(","netChange":"+1.05","percentageChange":"+0.52%","lastTradeTimestamp":"Sep 26, 2026 4:00 PM ET",)"
                    R"("isRealTime":false,"bidPrice":"N/A","volume":"4)" + QByteArray::number(n) + R"(,236,118","currency":null},)"
                    R"("secondaryData":null,"keyStats":{"dayrange":{"label":"High/Low:","value":"99.50 - )" +
                    QByteArray::number(101 + n) + R"(.75"}}},)" + kOk);
    // The summary body has TodayHighLow as "N/A", so high and low must come from the info. One
    // digit of the market cap varies with the symbol.
    if (path[4] == QStringLiteral("summary"))
        return json(R"({"data":{"symbol":")" + sym + R"(","summaryData":{)"
                    R"("TodayHighLow":{"label":"Today's High/Low","value":"N/A"},)"
                    R"("MarketCap":{"label":"Market Cap","value":"3,412,55)" + QByteArray::number(n % 10) +
                    R"(,000,000"},"PreviousClose":{"label":"Previous Close","value":"$99.80"},)"
                    R"("AverageVolume":{"label":"Average Volume","value":"46,298,846"},)"
                    R"("AvgDailyVol65Days":{"label":"Average Daily Volume 65 Days","value":"2,195,469"}}},)" + kOk);
    // Any third endpoint under a known symbol is refused like an unknown symbol.
    return json(kUnknown);
}

} // namespace larkspire::test
