// The service's quote list read into the same Quote its page gives, for every
// kind of instrument, and every answer that is not the list's refused whole.
#include "quotes/quote.h"
#include "sources/quote_service/quote_list.h"
#include "support/quote_page_generator.h"

#include <gtest/gtest.h>

using namespace larkspire;
using test::PageLayout;
using test::PageShape;

namespace {

// The list and the page are both read with US English formats, so any difference in the comparison
// below comes from the reading, not the locale.
const NumberFormats english{QLocale(QLocale::English, QLocale::UnitedStates)};

// Everything a row, a data file or a workbook takes from a quote, in one line.
QString everything(const Quote& q)
{
    // Symbol and found flag come first, so a quote found under a different symbol, or not found at
    // all, fails the comparison at the start of the line.
    QStringList parts{q.symbol, q.found ? QStringLiteral("found") : QStringLiteral("-"), q.name.value_or(QStringLiteral("-"))};
    // Each figure appears three ways, as text/raw/number with digits and format. A match therefore
    // means the row, the data file and the workbook all get the same value.
    for (const QuoteFigure& f : q.figures)
        parts << f.text.value_or(QStringLiteral("-")) + QLatin1Char('/') + f.raw.value_or(QStringLiteral("-")) +
                     QLatin1Char('/') + (f.number ? f.number->digits + QLatin1Char(' ') + f.number->format : QStringLiteral("-"));
    for (const auto& text : {q.currency, q.exchange, q.quoteType, q.price, q.change, q.changePercent})
        parts << text.value_or(QStringLiteral("-"));
    // Times are printed as plain epoch seconds, so any offset slip shows as a different number.
    for (const auto& time : {q.time, q.preMarketTime, q.postMarketTime, q.overnightTime})
        parts << (time ? QString::number(*time) : QStringLiteral("-"));
    parts << q.preMarketPrice.value_or(QStringLiteral("-")) << q.overnightPrice.value_or(QStringLiteral("-"));
    return parts.join(QLatin1Char('|'));
}

// The reference quote: a page is generated from the same shape, cleaned and read by the page
// reader, and the list's quote must equal it field for field.
Quote fromPage(const PageShape& shape)
{
    return readQuote(QuotePage(CleanQuotePage(QString::fromUtf8(test::makeQuotePage(shape)))), shape.symbol, english);
}

} // namespace

TEST(QuoteList, everyKindOfInstrumentGivesTheQuoteOfItsPage)
{
    // Each later shape copies an earlier one and changes only what marks its kind, so every
    // difference in a comparison traces back to those few fields.
    PageShape equity;
    equity.layout = PageLayout::FetchedData;
    equity.targetBytes = 20 * 1024;
    // An open with three decimals checks that the list keeps the digits the page keeps.
    equity.open = QStringLiteral("187.465");
    equity.preMarketPrice = QStringLiteral("188.02"), equity.preMarketTime = QStringLiteral("1699970400");
    equity.postMarketTime = QStringLiteral("1700014399");
    PageShape etf = equity;
    etf.preMarketPrice.reset(), etf.preMarketTime.reset(), etf.postMarketTime.reset();
    etf.symbol = QStringLiteral("SPY"), etf.shortName = QStringLiteral("SPDR S&P 500 ETF"), etf.quoteType = QStringLiteral("ETF");
    // An object where a number belongs, which must come out blank from both readers.
    etf.marketCap = QStringLiteral("{}");
    PageShape index = etf;
    index.symbol = QStringLiteral("^GSPC"), index.shortName = QStringLiteral("S&P 500"), index.quoteType = QStringLiteral("INDEX");
    index.postMarketPrice.reset();
    // Zero volumes, as a currency pair carries, must stay zero and not become blank.
    PageShape currency = index;
    currency.symbol = QStringLiteral("EURUSD=X"), currency.shortName = QStringLiteral("EUR/USD");
    currency.quoteType = QStringLiteral("CURRENCY"), currency.volume = QStringLiteral("0");
    currency.averageVolume = QStringLiteral("0"), currency.open = QStringLiteral("1.0843"), currency.changePercent = QStringLiteral("0.00012");
    // Crypto copies the equity, so it keeps the pre-market and post-market fields that the ETF,
    // index, currency and future shapes drop.
    PageShape crypto = equity;
    crypto.symbol = QStringLiteral("BTC-USD"), crypto.shortName = QStringLiteral("Bitcoin USD"), crypto.quoteType = QStringLiteral("CRYPTOCURRENCY");
    crypto.marketCap = QStringLiteral("1893745623040"), crypto.changePercent = QStringLiteral("0.5");
    PageShape future = index;
    future.symbol = QStringLiteral("GC=F"), future.shortName = QStringLiteral("Gold Dec 26"), future.quoteType = QStringLiteral("FUTURE");
    // With no currency and a negative percent, the list's percent is expected to match the page's
    // without being moved to a fraction.
    future.currency.reset(), future.changePercent = QStringLiteral("-12.5");

    for (const PageShape& shape : {equity, etf, index, currency, crypto, future}) {
        // Each object is tried both plain and formatted. The reader is expected to give the same
        // quote either way.
        for (const bool formatted : {false, true}) {
            const QString answer = QString::fromUtf8(test::quoteListAnswer({test::makeQuoteListObject(shape, formatted)}));
            // NOSUCH is asked for but never in the answer, so the map must leave it out and not
            // hold a blank quote for it.
            const auto quotes = readQuoteList(answer, {shape.symbol, QStringLiteral("NOSUCH")}, english);
            ASSERT_TRUE(quotes) << shape.symbol.toStdString();
            ASSERT_TRUE(quotes->contains(shape.symbol));
            EXPECT_FALSE(quotes->contains(QStringLiteral("NOSUCH"))) << "a symbol it left out goes to its page";
            // Comparing the whole lines as std::string prints both of them when they differ.
            EXPECT_EQ(everything(quotes->value(shape.symbol)).toStdString(), everything(fromPage(shape)).toStdString())
                << shape.symbol.toStdString() << (formatted ? " formatted" : " plain");
        }
    }
    // The extended sessions, from the list as from the page.
    const QString answer = QString::fromUtf8(test::quoteListAnswer({test::makeQuoteListObject(equity)}));
    const Quote q = readQuoteList(answer, {equity.symbol}, english)->value(equity.symbol);
    // The pre-market price and both times come straight from the shape's strings, 188.02,
    // 1699970400 and 1700014399.
    EXPECT_EQ(q.preMarketPrice.value_or(QString()), QStringLiteral("188.02"));
    EXPECT_EQ(q.preMarketTime.value_or(0), 1699970400);
    EXPECT_EQ(q.postMarketTime.value_or(0), 1700014399);
    // The ETF shape reset its pre-market price, so the page reader must give none and not a
    // made-up value.
    EXPECT_FALSE(fromPage(etf).preMarketPrice) << "blank where the answer has none";
}

TEST(QuoteList, anAnswerThatIsNotTheListsGivesNothing)
{
    PageShape shape;
    const QByteArray object = test::makeQuoteListObject(shape);
    const QByteArray whole = test::quoteListAnswer({object});
    const struct {
        QByteArray answer;
        const char* why;
    } refused[] = {
        {"<html>Will be right back</html>", "not JSON"},
        {whole.left(whole.size() / 2), "cut off"},
        {"{\"finance\":{\"result\":null,\"error\":{\"code\":\"Unauthorized\"}}}", "another shape"},
        {"{\"quoteResponse\":{\"result\":{},\"error\":null}}", "no list"},
        {test::quoteListAnswer({object, "42"}), "an element that is no quote"},
        {test::quoteListAnswer({object, QByteArray(object).replace("\"symbol\":\"AAPL\"", "\"symbol\":\"MSFT\"")}),
         "a quote of a symbol not asked"},
    };
    // Each of these answers is refused whole, not read in part: a cut-off body, a stray non-object
    // element or an unrequested symbol all refuse even the valid AAPL object beside them.
    for (const auto& [answer, why] : refused)
        EXPECT_FALSE(readQuoteList(QString::fromUtf8(answer), {QStringLiteral("AAPL")}, english)) << why;
    // An empty result array is a valid answer, not a refusal. It gives an empty map, so every
    // asked symbol falls back to its page.
    const auto none = readQuoteList(QStringLiteral("{\"quoteResponse\":{\"result\":[],\"error\":null}}"),
                                    {QStringLiteral("AAPL")}, english);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty()) << "no quote at all: every symbol to its page";
}

TEST(QuoteList, addressesEncodeSymbolsAsTheQuoteUrlAndTheCrumbWhole)
{
    // A bare domain gets the numbered query host in front of it.
    EXPECT_EQ(quoteListHost(QStringLiteral("finance.yahoo.com"), 1), QStringLiteral("query1.finance.yahoo.com"));
    EXPECT_EQ(quoteListHost(QStringLiteral("finance.yahoo.com"), 2), QStringLiteral("query2.finance.yahoo.com"));
    // A host with a port is used as given, with no number added.
    EXPECT_EQ(quoteListHost(QStringLiteral("127.0.0.1:8080"), 1), QStringLiteral("127.0.0.1:8080"));
    // The symbols are joined with commas, and "^", ",", "&" and "/" are percent-encoded while "="
    // is kept. The crumb is encoded whole, and formatted=false is always appended.
    EXPECT_EQ(quoteListUrl(QStringLiteral("https"), QStringLiteral("query1.finance.yahoo.com"),
                           {QStringLiteral("^GSPC"), QStringLiteral("EURUSD=X"), QStringLiteral("M&M.NS")},
                           QStringLiteral("ab/c.d"))
                  .toEncoded(),
              "https://query1.finance.yahoo.com/v7/finance/quote?symbols=%5EGSPC%2CEURUSD=X%2CM%26M.NS&crumb=ab%2Fc.d"
              "&formatted=false");
    for (const char* crumb : {"dxmHnt0ZGCL", "a.b/c_d-e"})
        EXPECT_TRUE(isUsableCrumb(QString::fromLatin1(crumb))) << crumb;
    // An empty crumb, a space, angle brackets from a web page, or 65 characters make it unusable.
    for (const QString& crumb : {QString(), QStringLiteral("a b"), QStringLiteral("<html>"), QString(65, u'a')})
        EXPECT_FALSE(isUsableCrumb(crumb)) << crumb.toStdString();
}

// A figure the answer does not hold is blank, never made up: absent, null or
// a string; one written with an exponent is kept, as a page keeps it. The
// change percent is the list's own percent, not moved to a fraction.
TEST(QuoteList, aFigureTheAnswerDoesNotHoldIsBlankAndAnExponentIsKept)
{
    // Eight keys are figures found through QuoteCellTable. The price, change and change percent
    // are fields of the quote itself.
    const char* const keys[] = {"postMarketPrice",   "regularMarketOpen",          "regularMarketDayLow",
                                "regularMarketDayHigh", "regularMarketVolume",     "averageDailyVolume3Month",
                                "marketCap",          "regularMarketPreviousClose", "regularMarketPrice",
                                "regularMarketChange", "regularMarketChangePercent"};
    // Absent, null, a quoted string and an object all give a blank value. Numbers keep their exact
    // text, exponent included.
    const struct {
        const char* value; // what stands after the key; null: the key is absent
        const char* kept;  // the raw number the quote holds; null: none
    } values[] = {{nullptr, nullptr}, {"null", nullptr}, {"\"12.5\"", nullptr}, {"{}", nullptr},
                  {"1e-7", "1e-7"},   {"1.5E2", "1.5E2"}, {"-1.63993", "-1.63993"}};
    // Every key is tried with every value, 11 × 7 objects, each in its own answer.
    for (const char* key : keys)
        for (const auto& [value, kept] : values) {
            // The smallest object the reader accepts as AAPL: a symbol, a name and a time, with no
            // other figure to mask the one under test.
            QByteArray object = "{\"symbol\":\"AAPL\",\"shortName\":\"Apple Inc.\",\"regularMarketTime\":1700000001";
            if (value)
                object += ",\"" + QByteArray(key) + "\":" + value;
            object += '}';
            const auto quotes = readQuoteList(QString::fromUtf8(test::quoteListAnswer({object})), {QStringLiteral("AAPL")},
                                              english);
            ASSERT_TRUE(quotes && quotes->contains(QStringLiteral("AAPL"))) << key;
            const Quote& q = (*quotes)[QStringLiteral("AAPL")];
            // The three quote fields are picked by key first. Any other key starts as none and is
            // replaced by its figure's raw value below.
            std::optional<QString> got = QLatin1String(key) == QLatin1String("regularMarketPrice")    ? q.price
                                         : QLatin1String(key) == QLatin1String("regularMarketChange") ? q.change
                                         : QLatin1String(key) == QLatin1String("regularMarketChangePercent")
                                             ? q.changePercent
                                             : std::nullopt;
            // The figure is found through the table that ties each list key to its sub-item, so a
            // key missing from the table would be reported blank.
            for (const QuoteCell& cell : QuoteCellTable)
                if (QLatin1String(cell.key) == QLatin1String(key))
                    got = q.figure(cell.subItem).raw;
            EXPECT_EQ(got.value_or(QStringLiteral("blank")), QString::fromLatin1(kept ? kept : "blank"))
                << key << " " << (value ? value : "absent");
        }
}
