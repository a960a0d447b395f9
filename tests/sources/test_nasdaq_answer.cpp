// Nasdaq's answers, as captured from the live API, read into quotes: each
// market state, an ETF, values it writes as missing, every kind of refusal,
// and which of our symbols it is asked for at all.
#include "sources/nasdaq/nasdaq_answer.h"

#include <QDateTime>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace larkspire;

namespace {

// Every quote below is read with US English number formats, and the expected texts such as
// "30,002,768.00" and "3956.27B" are written in that locale's grouping and decimal point.
const NumberFormats english{QLocale(QLocale::English, QLocale::UnitedStates)};

// Parses a whole captured envelope and hands back only its "data" object, the part nasdaqQuote
// takes. Unparsable JSON, a missing key or "data":null all give an empty QJsonObject here.
QJsonObject dataOf(const char* envelope)
{
    return QJsonDocument::fromJson(envelope).object().value(QStringLiteral("data")).toObject();
}

// The info answer of a closed market. Its dayrange "334.53 - 341.67" is low then high, which the
// expected row shows as high 341.67 and low 334.53. Its 4:00 PM ET timestamp in September is
// daylight time, so the row shows 20:00Z.
const char* const kClosedInfo =
    R"({"data":{"symbol":"AAPL","companyName":"Apple Inc. Common Stock","stockType":"Common Stock",
 "exchange":"NASDAQ-GS","assetClass":"STOCKS","marketStatus":"Closed",
 "primaryData":{"lastSalePrice":"$341.07","netChange":"+5.15","percentageChange":"+1.53%",
   "lastTradeTimestamp":"Sep 26, 2026 4:00 PM ET","isRealTime":false,"bidPrice":"N/A","volume":"30,002,768","currency":null},
 "secondaryData":null,
 "keyStats":{"fiftyTwoWeekHighLow":{"label":"52 Week Range:","value":"243.42 - 345.34"},
             "dayrange":{"label":"High/Low:","value":"334.53 - 341.67"}}},
 "message":null,"status":{"rCode":200,"bCodeMessage":null,"developerMessage":null}})";

// The stock summary. TodayHighLow is "N/A", so high and low still come from the info's dayrange.
// MarketCap "3,956,273,607,200" shows as 3956.27B and PreviousClose "$270.01" as 270.01. Its
// AverageVolume stays blank in every stock row that uses it.
const char* const kStockSummary =
    R"({"data":{"symbol":"AAPL","summaryData":{
  "Exchange":{"label":"Exchange","value":"NASDAQ-GS"},
  "TodayHighLow":{"label":"Today's High/Low","value":"N/A"},
  "ShareVolume":{"label":"Share Volume","value":"64,394,655"},
  "AverageVolume":{"label":"Average Volume","value":"46,298,846"},
  "PreviousClose":{"label":"Previous Close","value":"$270.01"},
  "MarketCap":{"label":"Market Cap","value":"3,956,273,607,200"}}},
 "message":null,"status":{"rCode":200,"bCodeMessage":null,"developerMessage":null}})";

// Before the open, primaryData is the early trade ($329.51) and secondaryData is the previous
// regular close ($329.40). The expected row takes 329.40 and the "Closed at ... 4:00 PM ET" time,
// 20:00Z, and leaves the Stock Price cell blank. The fractional volume "102,457.094026" shows as
// 102,457.09.
const char* const kPreMarketInfo =
    R"({"data":{"symbol":"AAPL","companyName":"Apple Inc. Common Stock","exchange":"NASDAQ-GS","marketStatus":"Pre-Market",
 "primaryData":{"lastSalePrice":"$329.51","netChange":"+0.11","percentageChange":"+0.03%",
   "lastTradeTimestamp":"Sep 30, 2026 6:44 AM ET","isRealTime":true,"volume":"102,457.094026","currency":null},
 "secondaryData":{"lastSalePrice":"$329.40","netChange":"-9.00","percentageChange":"-2.66%",
   "lastTradeTimestamp":"Closed at Sep 29, 2026 4:00 PM ET","isRealTime":false,"volume":""},
 "keyStats":{"fiftyTwoWeekHighLow":{"label":"52 Week Range:","value":"243.42 - 345.34"}},"assetClass":"STOCKS"},
 "message":null,"status":{"rCode":200,"bCodeMessage":null,"developerMessage":null}})";

// After hours, primaryData's $194.83 is the post-market trade and fills the first cell.
// secondaryData's $194.68 is the regular price. December is standard time, so 4:00 PM ET becomes
// 21:00Z.
const char* const kAfterHoursInfo =
    R"({"data":{"symbol":"AAPL","companyName":"Apple Inc. Common Stock","exchange":"NASDAQ-GS",
 "primaryData":{"lastSalePrice":"$194.83","netChange":"+0.15","percentageChange":"+0.08%",
   "lastTradeTimestamp":"Dec 21, 2023 5:13 PM ET","isRealTime":true,"volume":"45,191,237","currency":null},
 "secondaryData":{"lastSalePrice":"$194.68","netChange":"-0.15","percentageChange":"-0.08%",
   "lastTradeTimestamp":"Closed at Dec 21, 2023 4:00 PM ET","isRealTime":false,"bidPrice":"","volume":""},
 "marketStatus":"After-Hours","assetClass":"STOCKS",
 "keyStats":{"dayrange":{"label":"High/Low:","value":"193.51 - 197.07"}}},
 "message":null,"status":{"rCode":200,"bCodeMessage":null,"developerMessage":null}})";

// While open, secondaryData is null and primaryData is the regular session itself: 75.71 at 12:57
// PM ET, which is 16:57Z. No currency key is present, yet the row still shows USD, as every row
// here does.
const char* const kOpenInfo =
    R"({"data":{"symbol":"NFLX","companyName":"Netflix, Inc. Common Stock","exchange":"NASDAQ-GS",
 "primaryData":{"lastSalePrice":"$75.71","netChange":"-0.42","percentageChange":"-0.55%",
   "lastTradeTimestamp":"Sep 17, 2026 12:57 PM ET","isRealTime":true,"volume":"12,316,261.942111"},
 "secondaryData":null,"marketStatus":"Open",
 "keyStats":{"dayrange":{"label":"High/Low:","value":"74.10 - 76.02"}}},
 "message":null,"status":{"rCode":200,"bCodeMessage":null,"developerMessage":null}})";

// The ETF's timestamp carries a date without a time of day, so the row's time is blank. keyStats
// is null, so high and low must come from the summary.
const char* const kEtfInfo =
    R"({"data":{"symbol":"SGOL","companyName":"abrdn Physical Gold Shares ETF","stockType":null,"exchange":"PSE",
 "primaryData":{"lastSalePrice":"$17.34","netChange":"-0.13","percentageChange":"-0.74%",
   "lastTradeTimestamp":"Feb 24, 2023","isRealTime":false,"bidPrice":"N/A","volume":"1,776,935"},
 "secondaryData":null,"marketStatus":"Closed","assetClass":"ETF","keyStats":null,"notifications":[]},
 "message":null,"status":{"rCode":200,"bCodeMessage":null,"developerMessage":null}})";

// ETF summary. TodayHighLow "$17.39/$17.324" is high/low split at the slash. AvgDailyVol65Days,
// not FiftyDayAvgDailyVol, fills the average column as 2,195,469.00. MarketCap "150,858,000" shows
// as 0.15B. The numeric Beta appears in no cell.
const char* const kEtfSummary =
    R"({"data":{"symbol":"SGOL","summaryData":{
  "TodayHighLow":{"label":"Today's High/Low","value":"$17.39/$17.324"},
  "ShareVolume":{"label":"Share Volume","value":"1,776,935"},
  "FiftyDayAvgDailyVol":{"label":"50 Day Avg. Daily Volume","value":"1,325,509"},
  "PreviousClose":{"label":"Previous Close","value":"$17.47"},
  "MarketCap":{"label":"Market Cap","value":"150,858,000"},
  "Beta":{"label":"Beta","value":0.14},
  "AvgDailyVol65Days":{"label":"Average Daily Volume 65 Days","value":"2,195,469"}},"assetClass":"ETF"},
 "message":null,"status":{"rCode":200,"bCodeMessage":null,"developerMessage":null}})";

// One summary with each of the four spellings for a missing value. The row that uses it must show
// cap and previous close blank, and high, low and volume from the info alone.
const char* const kMissingSummary =
    R"({"data":{"symbol":"AAPL","summaryData":{
  "TodayHighLow":{"label":"Today's High/Low","value":"NA"},"ShareVolume":{"label":"Share Volume","value":""},
  "PreviousClose":{"label":"Previous Close","value":"--"},"MarketCap":{"label":"Market Cap","value":"N/A"}}},
 "message":null,"status":{"rCode":200,"bCodeMessage":null,"developerMessage":null}})";

// "Z" on the ISO text makes Qt read it as UTC, so the result compares directly with the epoch
// seconds nasdaqTime returns.
qint64 utc(const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toSecsSinceEpoch(); }

// The window's nine cells after the symbol, then name, state, price, change,
// change percent, time, exchange, type.
QString everything(const Quote& q)
{
    // "-" stands for an absent optional. A present but empty string would print as nothing between
    // the bars, so the two cases stay distinguishable.
    QStringList parts{q.name.value_or(QStringLiteral("-"))};
    // Figures are numbered from 1, as the window's sub-items are. In the expected rows they run
    // price, open, high, low, volume, average, cap and previous close, which is why figure 5 is
    // the volume and figure 7 the cap below.
    for (int sub = 1; sub <= kFigureCount; ++sub)
        parts << q.figure(sub).text.value_or(QStringLiteral("-"));
    // The market state, regular price, change and change percent. Change and percent are blank in
    // every expected row, although each answer carries netChange and percentageChange.
    for (const auto& text : {q.marketState, q.price, q.change, q.changePercent})
        parts << text.value_or(QStringLiteral("-"));
    // Times are printed in UTC, so each expected row shows the Eastern offset already applied.
    parts << (q.time ? QDateTime::fromSecsSinceEpoch(*q.time, Qt::UTC).toString(Qt::ISODate) : QStringLiteral("-"));
    parts << q.exchange.value_or(QStringLiteral("-")) << q.quoteType.value_or(QStringLiteral("-"))
          << q.currency.value_or(QStringLiteral("-"));
    return parts.join(QLatin1Char('|'));
}

} // namespace

TEST(NasdaqAnswer, everyMarketStateAndAnEtfGiveTheFiguresThatMeanWhatThePagesMean)
{
    // One captured info and optional summary pair, with the whole expected window line.
    struct Case {
        const char* what;
        const char* symbol;
        const char* info;
        const char* summary; // null: none came
        bool etf;
        const char* expected; // name|price|open|high|low|volume|avg|cap|prev|state|regular|change|%|time|exch|type|cur
    };
    const Case cases[] = {
        {"closed", "AAPL", kClosedInfo, kStockSummary, false,
         "Apple Inc.|-|-|341.67|334.53|30,002,768.00|-|3956.27B|270.01|CLOSED|341.07|-|-|2026-09-26T20:00:00Z|"
         "NASDAQ-GS|-|USD"},
        {"pre-market: the regular close, not the early trade", "AAPL", kPreMarketInfo, kStockSummary, false,
         "Apple Inc.|-|-|-|-|102,457.09|-|3956.27B|270.01|PRE|329.40|-|-|2026-09-29T20:00:00Z|NASDAQ-GS|-|USD"},
        {"after hours: the post-market price as Stock Price", "AAPL", kAfterHoursInfo, nullptr, false,
         "Apple Inc.|194.83|-|197.07|193.51|45,191,237.00|-|-|-|POST|194.68|-|-|2023-12-21T21:00:00Z|NASDAQ-GS|-|USD"},
        {"open", "NFLX", kOpenInfo, nullptr, false,
         "Netflix, Inc.|-|-|76.02|74.10|12,316,261.94|-|-|-|REGULAR|75.71|-|-|2026-09-17T16:57:00Z|NASDAQ-GS|"
         "-|USD"},
        {"an ETF: its 65-day average, no time without one", "SGOL", kEtfInfo, kEtfSummary, true,
         "abrdn Physical Gold Shares ETF|-|-|17.39|17.324|1,776,935.00|2,195,469.00|0.15B|17.47|CLOSED|17.34|-|"
         "-|-|PSE|-|USD"},
        {"N/A, NA, \"\" and -- are blank", "AAPL", kClosedInfo, kMissingSummary, false,
         "Apple Inc.|-|-|341.67|334.53|30,002,768.00|-|-|-|CLOSED|341.07|-|-|2026-09-26T20:00:00Z|NASDAQ-GS|"
         "-|USD"},
    };
    for (const Case& c : cases) {
        // A missing summary is passed as an empty object, the same thing dataOf returns for a
        // refused or null one.
        const Quote q = nasdaqQuote(QString::fromLatin1(c.symbol), dataOf(c.info),
                                    c.summary ? dataOf(c.summary) : QJsonObject(), c.etf, english);
        // Each case is expected to find its quote, even when the summary is missing.
        EXPECT_TRUE(q.found) << c.what;
        EXPECT_EQ(everything(q), QString::fromLatin1(c.expected)) << c.what;
    }
    // Every number a sheet takes is the answer's own digits.
    const Quote closed = nasdaqQuote(QStringLiteral("AAPL"), dataOf(kClosedInfo), dataOf(kStockSummary), false, english);
    // The raw value keeps the answer's own digits with the commas removed, while the text shows
    // the rounded 3956.27B.
    EXPECT_EQ(closed.figure(7).raw, QStringLiteral("3956273607200"));
    // The volume's raw value drops the ".00" that its text adds.
    EXPECT_EQ(closed.figure(5).raw, QStringLiteral("30002768"));
    // Another instrument's answer gives nothing.
    EXPECT_FALSE(nasdaqQuote(QStringLiteral("MSFT"), dataOf(kClosedInfo), QJsonObject(), false, english).found);
}

// The kind comes from the envelope's rCode whenever the body is an envelope with both data and
// status. It falls back to the HTTP status or the body's shape only when it is not.
TEST(NasdaqAnswer, anAnswerIsDataAnUnknownSymbolOrARefusal)
{
    using Kind = NasdaqAnswer::Kind;
    // A real refusal for a symbol Nasdaq does not list. Its errorMessage is appended after the
    // rCode in "said".
    const char* unknown = R"({"data":null,"message":null,"status":{"rCode":400,"bCodeMessage":[{"code":1001,)"
                          R"("errorMessage":"Symbol not exists."}],"developerMessage":null}})";
    struct Case {
        int status;
        const char* body;
        Kind kind;
        const char* said;
    } cases[] = {
        {200, kClosedInfo, Kind::Data, "rCode 200"},
        {404, kClosedInfo, Kind::Data, "rCode 200"}, // the envelope decides, whatever the status
        {200, unknown, Kind::Unknown, "rCode 400: Symbol not exists."},
        {200, R"({"data":null,"status":{"rCode":500,"bCodeMessage":null}})", Kind::Other, "rCode 500"},
        {403, "forbidden (simulated outage)", Kind::Refused, "HTTP 403 Forbidden"},
        {403, R"({"status":{"rCode":200}})", Kind::Refused, "HTTP 403 Forbidden"},
        {200, "<html><title>Access Denied</title></html>", Kind::Refused, "a web page instead of data (HTTP 200)"},
        {403, "  <html><title>Access Denied</title></html>", Kind::Refused, "a web page instead of data (HTTP 403 Forbidden)"},
        {429, "", Kind::Refused, "HTTP 429 Too Many Requests"},
        {404, "Not Found", Kind::Refused, "an answer that is not its data (HTTP 404 Not Found)"},
        {200, R"({"data":{"symbol":"AAPL"}})", Kind::Refused, "data without its status (HTTP 200)"},
        {200, R"([1,2])", Kind::Refused, "an answer that is not its data (HTTP 200)"},
    };
    // Each case checks both the kind and the words given for it, because "said" is the text a
    // failure report shows.
    for (const Case& c : cases) {
        // The HTTP status comes first and the raw body second, as a network reply supplies them.
        const NasdaqAnswer a = readNasdaqAnswer(c.status, QString::fromUtf8(c.body));
        EXPECT_EQ(a.kind, c.kind) << c.status << " " << c.body;
        EXPECT_EQ(a.said, QString::fromUtf8(c.said)) << c.status << " " << c.body;
    }
}

TEST(NasdaqAnswer, onlyUsListingsAreSentAndAClassShareTakesADot)
{
    // Only plain US tickers pass. A class suffix written with a dash becomes a dot, as in BRK-B to
    // BRK.B. Exchange suffixes, index carets, currency pairs and crypto pairs give none, even
    // BTC-USD with its dash, and so does an empty symbol.
    const std::pair<const char*, const char*> cases[] = {
        {"AAPL", "AAPL"}, {"BRK-B", "BRK.B"}, {"SPY", "SPY"},   {"VOD.L", nullptr},    {"7203.T", nullptr},
        {"^GSPC", nullptr}, {"EURUSD=X", nullptr}, {"BTC-USD", nullptr}, {"ETH-EUR", nullptr}, {"", nullptr},
    };
    for (const auto& [ours, theirs] : cases) {
        const auto mapped = nasdaqSymbol(QString::fromLatin1(ours));
        // Absence is compared as the word "none", so a mapped symbol can never be mistaken for a
        // missing one.
        EXPECT_EQ(mapped.value_or(QStringLiteral("none")), QString::fromLatin1(theirs ? theirs : "none")) << ours;
    }
    // The path holds the already-mapped symbol with its dot unescaped, and the asset class goes in
    // the assetclass query item.
    EXPECT_EQ(nasdaqInfoUrl(kNasdaqAddress, QStringLiteral("BRK.B"), QStringLiteral("stocks")).toString(),
              QStringLiteral("https://api.nasdaq.com/api/quote/BRK.B/info?assetclass=stocks"));
    EXPECT_EQ(nasdaqSummaryUrl(kNasdaqAddress, QStringLiteral("SPY"), QStringLiteral("etf")).toString(),
              QStringLiteral("https://api.nasdaq.com/api/quote/SPY/summary?assetclass=etf"));
}

TEST(NasdaqAnswer, namesLoseTheirClassWordsAndTimesTheirEasternOffset)
{
    const std::pair<const char*, const char*> names[] = {
        {"Apple Inc. Common Stock", "Apple Inc."},
        {"Alphabet Inc. Class A Common Stock", "Alphabet Inc."},
        {"Berkshire Hathaway Inc. Class B", "Berkshire Hathaway Inc."},
        {"Arm Holdings plc American Depositary Shares", "Arm Holdings plc"},
        {"abrdn Physical Gold Shares ETF", "abrdn Physical Gold Shares ETF"},
        {"Common Stock Industries Ltd", "Common Stock Industries Ltd"},
    };
    // The words are removed only from the end. "Common Stock Industries Ltd" keeps its leading
    // "Common Stock", and an ETF name keeps "ETF".
    for (const auto& [given, shown] : names)
        EXPECT_EQ(withoutClassWords(QString::fromLatin1(given)), QString::fromLatin1(shown)) << given;
    // Daylight saving from the second Sunday of March to the first of November.
    const std::pair<const char*, const char*> times[] = {
        {"Mar 6, 2026 4:00 PM ET", "2026-03-06T21:00:00Z"}, {"Mar 9, 2026 9:30 AM ET", "2026-03-09T13:30:00Z"},
        {"Oct 30, 2026 12:00 PM ET", "2026-10-30T16:00:00Z"}, {"Nov 2, 2026 12:00 AM ET", "2026-11-02T05:00:00Z"},
        {"Closed at Sep 29, 2026 4:00 PM ET", "2026-09-29T20:00:00Z"}, {"Feb 3, 2026", nullptr}, {"Feb 30, 2026 1:00 PM ET", nullptr},
    };
    // In 2026 the second Sunday of March is the 8th and the first Sunday of November is the 1st.
    // So Mar 6 4:00 PM is +5 (21:00Z), Mar 9 9:30 AM is +4 (13:30Z), Oct 30 noon is +4 (16:00Z),
    // and Nov 2 midnight is +5 (05:00Z). A date without a time and the impossible Feb 30 both give
    // none.
    for (const auto& [text, iso] : times) {
        // Absence is compared as -1, which no valid time here could equal.
        EXPECT_EQ(nasdaqTime(QString::fromLatin1(text)).value_or(-1), iso ? utc(iso) : -1) << text;
    }
    // "$", "+", "%" and thousands commas are dropped and a minus sign is kept. Every missing
    // spelling, and a word such as "unch", gives none instead of zero.
    const std::pair<const char*, const char*> numbers[] = {
        {"$341.07", "341.07"}, {"+5.15", "5.15"}, {"-0.42", "-0.42"}, {"+1.53%", "1.53"}, {"3,956,273,607,200", "3956273607200"},
        {"N/A", nullptr},      {"NA", nullptr},   {"", nullptr},      {"--", nullptr},    {"unch", nullptr},
    };
    for (const auto& [text, digits] : numbers) {
        const auto n = nasdaqNumber(QString::fromLatin1(text));
        EXPECT_EQ(n.value_or(QStringLiteral("none")), QString::fromLatin1(digits ? digits : "none")) << text;
    }
}
