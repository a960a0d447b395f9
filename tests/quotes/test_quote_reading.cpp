/*
 * Tests for reading quote pages, with each case feeding a literal or generated page through the
 * cleaning and reading functions and comparing the result with expected text. The quote title is
 * checked from the name down to the figure cells, in each of the three generated layouts, in a
 * layout served with other fetches, and in pages built to be large or deeply repetitive. Most
 * checks compare one "|"-joined string made by row(), so a change in the cell table or in number
 * formatting shows up as a single mismatch. Separate cases cover JSON string decoding, the
 * escaped-body object search, the consent form's decline answer, and the JSON number and percent
 * helpers.
 */
#include "core/failure.h"
#include "core/plain_text.h"
#include "quotes/consent_form.h"
#include "quotes/quote.h"
#include "quotes/quote_reading.h"
#include "support/quote_page_generator.h"

#include <gtest/gtest.h>

using namespace larkspire;
using test::PageLayout;
using test::PageShape;

namespace {

// The US English locale fixes the thousands separator and suffixes, so expected texts such as
// "84,359,936.00" and "2.00B" stay the same on any machine.
const NumberFormats english{QLocale(QLocale::English, QLocale::UnitedStates)};

// The page goes through the same steps the program applies: UTF-8 decoding, cleaning, wrapping in
// QuotePage, then reading for the symbol.
QuoteReading read(const QByteArray& page, const QString& symbol)
{
    return ReadQuotePage(QuotePage(CleanQuotePage(QString::fromUtf8(page))), symbol);
}

// Name (or "<none>") and the eight cells in sub-item order, joined by "|".
QString row(const QuoteReading& r)
{
    QString out = r.title.TitleFound ? r.title.Name.value_or(QStringLiteral("<no name>")) : QStringLiteral("<none>");
    // The map is keyed by sub-item, so the cells come out in sub-item order whatever order
    // QuoteCellTable lists them in, and a cell with no value adds an empty field between its bars.
    std::map<int, QString> cells;
    for (const QuoteCell& cell : QuoteCellTable)
        cells[cell.subItem] = QuoteCellValue(r.figures, cell, english).value_or(QString());
    for (const auto& [sub, text] : cells)
        out += QLatin1Char('|') + text;
    return out;
}

// The title text is inserted raw, so the test strings carry their own character references such as
// "&amp;".
QByteArray titled(const char* title) { return "<html><head><title>" + QByteArray(title) + "</title></head></html>"; }

} // namespace

// The name is whatever precedes the last parenthesised group that equals the symbol, which is why
// inner parentheses and an unbalanced "(" stay in the name.
TEST(QuoteReading, laterTitlesNameTheSymbolInTheirLastGroup)
{
    struct Case {
        const char* title;
        const char* symbol;
        const char* name; // nullptr: not a quote page of the symbol
    };
    // The cases show a case-insensitive symbol and suffix ("^gspc", "YAHOO FINANCE"), trimmed
    // outer blanks, decoded references, and a CR LF inside the title. They also show which titles
    // are refused: a title for another symbol, a video or news title, a title without any group,
    // and an empty group.
    const Case cases[] = {
        {"Apple Inc. (AAPL) Stock Price, News, Quote &amp; History - Yahoo Finance", "AAPL", "Apple Inc."},
        {"Johnson &amp; Johnson (JNJ) Stock Price, Quote, History &amp; News - Yahoo Finance", "JNJ",
         "Johnson & Johnson"},
        {"Example (Holdings) Ltd (EXH.L) Stock Price, News, Quote &amp; History - Yahoo Finance", "EXH.L",
         "Example (Holdings) Ltd"},
        {"SPDR Dow Jones (Industrial Avera (DIA) Stock Price - Yahoo Finance", "DIA", "SPDR Dow Jones (Industrial Avera"},
        {"  S&amp;P 500 (^gspc) Stock Price - YAHOO FINANCE  ", "^GSPC", "S&P 500"},
        {"L&#x27;Or\xC3\xA9" "al S.A. (OR.PA)\r\n Stock Price - Yahoo Finance", "OR.PA", "L'Or\xC3\xA9" "al S.A."},
        {"Microsoft Corporation (MSFT) Stock Price, News, Quote &amp; History - Yahoo Finance", "AAPL", nullptr},
        {"Why Apple (AAPL) shares rallied today - Yahoo Finance Video", "AAPL", nullptr},
        {"Stocks rally as tech leads - Yahoo Finance", "AAPL", nullptr},
        {"Yahoo is part of the Yahoo family of brands", "AAPL", nullptr},
        {"Apple Inc. () Stock Price - Yahoo Finance", "AAPL", nullptr},
    };
    for (const Case& c : cases) {
        // FindLaterQuoteTitle is called directly on the cleaned page, so only title matching is
        // under test and no figures are involved.
        const auto name = FindLaterQuoteTitle(CleanQuotePage(QString::fromUtf8(titled(c.title))),
                                              QString::fromLatin1(c.symbol));
        if (c.name)
            EXPECT_EQ(name.value_or(QStringLiteral("<none>")), QString::fromUtf8(c.name)) << c.title;
        else
            EXPECT_FALSE(name.has_value()) << c.title;
    }
}

// All three layouts must give the same nine fields from a 300 KiB page, and the name with "&" and
// "(UK)" must survive each layout's own escaping.
TEST(QuoteReading, eachLayoutGivesThePagesOwnFigures)
{
    // The nine fields are the name followed by the eight cells in sub-item order.
    const QString full = QStringLiteral("Apple & Sons (UK) Inc.|145.52|145.37|146.83|144.9|84,359,936.00|"
                                        "88,312,465.00|2415.63B|144.84");
    // The layout number is streamed into each failure, so a mismatch names the layout that broke.
    for (const PageLayout layout : {PageLayout::Summary2018, PageLayout::EmbeddedStore, PageLayout::FetchedData}) {
        PageShape shape;
        shape.layout = layout;
        shape.shortName = QStringLiteral("Apple & Sons (UK) Inc.");
        shape.targetBytes = 300 * 1024;
        const QuoteReading r = read(test::makeQuotePage(shape), QStringLiteral("AAPL"));
        // The 2018 name keeps the blank before "- Yahoo Finance".
        EXPECT_EQ(row(r), layout == PageLayout::Summary2018 ? QString(full).replace(QStringLiteral("Inc.|"),
                                                                                      QStringLiteral("Inc. |"))
                                                            : full)
            << int(layout);
    }
    // The served page is larger, at 400 KiB, and mixes quote data for other symbols, so reading
    // must pick this symbol's values out of them.
    PageShape served; // today's layout as served: other quotes in 36 fetches, indented lines
    served.shortName = QStringLiteral("Apple & Sons (UK) Inc.");
    served.targetBytes = 400 * 1024;
    EXPECT_EQ(row(read(test::makeServedTodaysPage(served), QStringLiteral("AAPL"))), full);
    // The generated page is built for a symbol other than MSFT, so asking for MSFT must classify
    // it as no quote page rather than read its figures.
    PageShape wrongTitle;
    wrongTitle.layout = PageLayout::FetchedData;
    wrongTitle.targetBytes = 100 * 1024;
    EXPECT_EQ(read(test::makeQuotePage(wrongTitle), QStringLiteral("MSFT")).layout, QuoteLayout::NotAQuotePage);
}

TEST(QuoteReading, fetchedDataLayoutReadsOnlyTheQuoteSummaryOfTheSymbol)
{
    // The index case leaves fields empty in different ways: marketCap is an empty object,
    // postMarketPrice is absent, and averageVolume has a null format.
    PageShape etf;
    etf.layout = PageLayout::FetchedData;
    etf.symbol = QStringLiteral("^GSPC");
    etf.shortName = QStringLiteral("S&P 500");
    etf.marketCap = QStringLiteral("{}");
    etf.postMarketPrice.reset();
    etf.averageVolumeFormatIsNull = true;
    etf.averageVolume = QStringLiteral("0");
    etf.targetBytes = 200 * 1024;
    const QuoteReading r = read(test::makeQuotePage(etf), QStringLiteral("^GSPC"));
    EXPECT_EQ(r.layout, QuoteLayout::FetchedData);
    // The empty first cell comes from the absent post-market price and the empty eighth from the
    // empty market cap object. The 0.00 comes from the average volume's raw 0, formatted with the
    // English locale because its fmt is null.
    EXPECT_EQ(row(r), QStringLiteral("S&P 500||145.37|146.83|144.9|84,359,936.00|0.00||144.84"));

    // Without its own quoteSummary fetch the page gives the name and no figure,
    // although other fetches hold the same keys.
    for (const QString& fetch : {QString(), QStringLiteral("MSFT")}) {
        PageShape shape;
        shape.layout = PageLayout::FetchedData;
        // The case with an empty fetch symbol builds a page without its own summary fetch, and the
        // "MSFT" case builds one that fetches for another symbol.
        shape.summaryFetchSymbol = fetch;
        shape.targetBytes = 200 * 1024;
        const QuoteReading other = read(test::makeQuotePage(shape), QStringLiteral("AAPL"));
        EXPECT_EQ(other.layout, QuoteLayout::NoFigures);
        // With NoFigures the name still comes from the title while all eight cells stay empty.
        EXPECT_EQ(row(other), QStringLiteral("Apple Inc.||||||||"));
    }
}

TEST(QuoteReading, fetchedDataEdgeCases)
{
    // The page wraps one fetched answer the way the fetched-data layout embeds it: a script tag
    // whose data-url carries the fetch address, and a JSON wrapper whose "body" string holds
    // escaped JSON.
    auto page = [](const QByteArray& url, const QByteArray& body) -> QByteArray {
        return titled("X Corp (X) Stock Price - Yahoo Finance") + "<script type=\"application/json\" data-url=\"" +
               url + "\">{\"status\":200,\"body\":\"" + body + "\"}</script>";
    };
    // The price object only: keys after it belong to other modules.
    const QByteArray body = "{\\\"price\\\":{\\\"regularMarketOpen\\\":{\\\"raw\\\":1.5,\\\"fmt\\\":null},"
                            "\\\"name\\\":\\\"a}\\\\\\\"b\\\"},\\\"other\\\":{\\\"marketCap\\\":{\\\"raw\\\":9,"
                            "\\\"fmt\\\":\\\"9\\\"}}}";
    // The lower-case "x" and the query after it still match symbol X. The "}" and the escaped
    // quote inside "name" must not end the price object early, and the marketCap inside "other"
    // must not be read.
    const QuoteReading ok = read(page("/v10/finance/quoteSummary/x?modules=price&amp;lang=en", body),
                                 QStringLiteral("X"));
    EXPECT_EQ(ok.layout, QuoteLayout::FetchedData);
    // The fmt of the open is null, so its cell is formatted from raw 1.5.
    EXPECT_EQ(row(ok), QStringLiteral("X Corp||1.5||||||"));
    // Blanks around the colons of the wrapper and the body are allowed.
    EXPECT_EQ(row(read(titled("X Corp (X) - Yahoo Finance") +
                           "<script data-url=\"/v10/finance/quoteSummary/X\">{\"body\" : \"{\\\"price\\\": "
                           "{\\\"marketCap\\\":{\\\"raw\\\":2e9,\\\"fmt\\\":1}}}\"}</script>",
                       QStringLiteral("X"))),
              QStringLiteral("X Corp|||||||2.00B|"));
    // A quoteSummary address outside a data-url attribute, or for another symbol.
    EXPECT_EQ(read(page("/v10/finance/quoteSummary/XY", body), QStringLiteral("X")).layout, QuoteLayout::NoFigures);
    // The same address and body appear in a paragraph rather than in a script's data-url
    // attribute, so they are not taken as a fetch.
    EXPECT_EQ(read(titled("X Corp (X) - Yahoo Finance") + "<p>/v10/finance/quoteSummary/X \"body\":\"" + body +
                       "\"</p>",
                   QStringLiteral("X"))
                  .layout,
              QuoteLayout::NoFigures);
    // A body that is no proper JSON string.
    EXPECT_EQ(read(page("/v10/finance/quoteSummary/X", "{\\\"price\\\":{\\q}"), QStringLiteral("X")).layout,
              QuoteLayout::NoFigures);

    // DecodeJsonString decodes the JSON string literal that starts at the given offset, or gives
    // nothing when the literal is malformed.
    struct Json {
        const char* text;
        const char* decoded; // nullptr: malformed
    };
    for (const Json& j : {Json{"\"a\\\"b\\\\c\\/d\"", "a\"b\\c/d"}, Json{"\"\\u0041\\u00e9\\n\"", "A\xC3\xA9\n"},
                          Json{"\"open", nullptr}, Json{"\"\\x\"", nullptr}, Json{"\"\\u12\"", nullptr}}) {
        const auto d = DecodeJsonString(QString::fromUtf8(j.text), 0);
        if (j.decoded)
            EXPECT_EQ(d.value_or(QStringLiteral("<malformed>")), QString::fromUtf8(j.decoded)) << j.text;
        else
            EXPECT_FALSE(d.has_value()) << j.text;
    }
}

// Each input repeats a construct thousands of times, so a reader that rescans from every
// occurrence would take far longer; the test only checks the outcome.
TEST(QuoteReading, hostilePagesStaySafeAndLinear)
{
    // Thousands of fetch addresses without a closing quote or tag, and
    // script tags that never end: each is looked at once.
    QString hostile = QStringLiteral("<title>X (X) - Yahoo Finance</title><script data-url=\"");
    // The data-url attribute opened before the loop never closes, so 20000 fetch addresses follow
    // in one unterminated value.
    for (int i = 0; i < 20000; ++i)
        hostile += QStringLiteral("/v10/finance/quoteSummary/X");
    // The page is given to QuotePage without cleaning, so the raw repetition reaches the reader
    // unchanged.
    const QuoteReading r = ReadQuotePage(QuotePage(hostile), QStringLiteral("X"));
    EXPECT_EQ(r.layout, QuoteLayout::NoFigures);
    QString unclosed = QStringLiteral("<title>X (X) - Yahoo Finance</title>");
    // Each of these script tags opens a body and a price object and closes neither.
    for (int i = 0; i < 5000; ++i)
        unclosed += QStringLiteral("<script data-url=\"/v10/finance/quoteSummary/X\">{\"body\":\"{\\\"price\\\":{");
    // The page is still classified as the fetched-data layout even though no price object is ever
    // complete.
    EXPECT_EQ(ReadQuotePage(QuotePage(unclosed), QStringLiteral("X")).layout, QuoteLayout::FetchedData);
    // A name of megabytes is cut to the longest a name may be, in either title.
    const QByteArray huge(2 << 20, 'N');
    for (const QByteArray& title : {QByteArray("X : Summary for " + huge + " - Yahoo Finance"),
                                    QByteArray(huge + " (X) - Yahoo Finance")})
        EXPECT_EQ(read(titled(title.constData()), QStringLiteral("X")).title.Name.value_or(QString()), QString(kMaxNameChars, QLatin1Char('N')));
}

// The declining answer carries every hidden field plus the reject button's name and value, and
// never the agree button.
TEST(ConsentForm, declinesWithTheHiddenFieldsAndNeverAgrees)
{
    const QString page = QStringLiteral(
        "<html><head><title>Yahoo is part of the Yahoo family of brands</title></head><body>"
        "<form method=\"post\" class=\"consent-form\" action=\"\">"
        "<input type=\"hidden\" name=\"csrfToken\" value=\"a+b/c\">"
        "<input type='hidden' name='sessionId' value='3_cc-session_1234'>"
        "<input name=\"originalDoneUrl\" type=\"hidden\" value=\"https://finance.yahoo.com/quote/AAPL?guccounter&#x3D;1\">"
        "<input type=\"hidden\" name=\"namespace\" value=\"yahoo\">"
        "<button type=\"submit\" class=\"btn secondary\">Scroll</button>"
        "<button type=\"submit\" class=\"btn\" name=\"agree\" value=\"agree\">Accept all</button>"
        "<button type=\"submit\" class=\"btn\" name=\"reject\" value=\"reject\">Reject all</button>"
        "</form></body></html>");
    // ASSERT stops the test at once, because the decline checks below mean nothing on a page that
    // is not taken as a consent page.
    ASSERT_TRUE(IsConsentPage(page));
    const auto decline = DeclineConsentForm(page);
    ASSERT_TRUE(decline.has_value());
    EXPECT_EQ(decline->action, QString());
    // The fields keep page order and are form-encoded: "+" becomes %2B and "/" becomes %2F. The
    // reference "&#x3D;" is decoded to "=" before encoding, so it becomes %3D.
    EXPECT_EQ(decline->body, QByteArray("csrfToken=a%2Bb%2Fc&sessionId=3_cc-session_1234&originalDoneUrl=https%3A%2F%2F"
                                        "finance.yahoo.com%2Fquote%2FAAPL%3Fguccounter%3D1&namespace=yahoo&reject=reject"));

    QString withoutReject = page;
    // With the name removed, the reject button has nothing that identifies it, so no decline is
    // built at all.
    withoutReject.remove(QStringLiteral("name=\"reject\" "));
    EXPECT_FALSE(DeclineConsentForm(withoutReject).has_value());
    // The only consent class sits on an unterminated form after a search form, and this must not
    // count as a consent page.
    EXPECT_FALSE(IsConsentPage(QStringLiteral("<form class=\"search-form\" action=\"/s\"></form><form class=\"consent")));
    // A consent form whose reject button has an unquoted name and no value also yields no answer.
    EXPECT_FALSE(DeclineConsentForm(QStringLiteral("<form class=\"consent-form\"><button name=reject>")).has_value());
}

// Each layout gets a name, an open and a day high and day low that are unusual in different ways,
// so both filtering and length limits are checked.
TEST(QuoteReading, controlCharactersNeverLeaveTheReaderAndFiguresAreBounded)
{
    // Raw, as character references, and (in the fetched data) as JSON escapes.
    for (const PageLayout layout : {PageLayout::Summary2018, PageLayout::EmbeddedStore, PageLayout::FetchedData}) {
        PageShape shape;
        shape.layout = layout;
        shape.targetBytes = 20 * 1024;
        // Bidi overrides, isolates, marks and U+FEFF would turn "99.01" into "10.99" on screen.
        shape.shortName = QStringLiteral("Evil\x1b[2J\u0085\u009b31m\x7f\u202E\u2066\u200F\u061C\uFEFF Corp.\u202C");
        shape.open = QStringLiteral("145.37\x1b[0m");
        shape.dayHigh = QString(41, QLatin1Char('1'));
        shape.dayLow = QString(40, QLatin1Char('2'));
        // The character references add an ESC, a C1 control, a line feed and a bidi override after
        // they are decoded, so filtering must also apply after reference decoding.
        const QByteArray page = makeQuotePage(shape).replace("Evil", "Evil&#27;&#155;&#10;&#x202D;");
        const QString cells = row(read(page, QStringLiteral("AAPL")));
        // The expected start shows that printable characters between the controls are kept in
        // order, so the name is filtered rather than rejected.
        EXPECT_TRUE(cells.startsWith(QStringLiteral("Evil[2J31m Corp."))) << int(layout) << cells.toStdString();
        EXPECT_FALSE(std::any_of(cells.begin(), cells.end(), [](QChar c) { return isControlCharacter(c.unicode()); }))
            << int(layout);
        // The open keeps its printable "[0m" after the ESC is removed, so the figure is filtered
        // and shown rather than refused.
        EXPECT_TRUE(cells.contains(QStringLiteral("|145.37[0m|"))) << int(layout) << cells.toStdString();
        // The 41-character day high gives an empty cell and the 40-character day low is shown, so
        // 40 characters is the longest value a figure may have.
        EXPECT_TRUE(cells.contains(QStringLiteral("||") + QString(40, QLatin1Char('2')) + QLatin1Char('|')))
            << "41 characters are no figure, 40 are: " << int(layout) << cells.toStdString();
    }
}

TEST(QuoteReading, theQuotesContextComesFromItsOwnPriceObjectOrHeader)
{
    struct Case {
        const char* what;
        // An empty optional makes the generator leave that field out of the page.
        std::optional<QString> currency, exchange;
        QString time;
        // Absent values are written "-" in the expected string.
        const char* expected; // currency|exchange|type|state|time|price|change|changePercent
    };
    // The "hostile" case uses a 41-character currency, an exchange with an ESC, and a time in
    // exponent form; each is dropped rather than shown.
    const Case cases[] = {
        {"present", QStringLiteral("GBp"), QStringLiteral("LSE"), QStringLiteral("1700000001"),
         "GBp|LSE|EQUITY|POST|1700000001|145.81|-3.21001|-1.63993"},
        {"absent", std::nullopt, std::nullopt, QStringLiteral("1700000001"),
         "-|-|EQUITY|POST|1700000001|145.81|-3.21001|-1.63993"},
        {"hostile", QString(41, QLatin1Char('X')), QStringLiteral("Nasdaq\x1b[2J"), QStringLiteral("1.7e9"),
         "-|-|EQUITY|POST|-|145.81|-3.21001|-1.63993"},
    };
    // A time arrives as an optional qint64 and needs number formatting, while the other fields are
    // optional strings; if constexpr chooses the branch for each type.
    auto text = [](const auto& v) {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::optional<qint64>>)
            return v ? QString::number(*v) : QStringLiteral("-");
        else
            return v.value_or(QStringLiteral("-"));
    };
    for (const PageLayout layout : {PageLayout::Summary2018, PageLayout::EmbeddedStore, PageLayout::FetchedData})
        for (const Case& c : cases) {
            PageShape shape;
            shape.layout = layout;
            shape.targetBytes = 30 * 1024;
            shape.currency = c.currency;
            shape.exchangeName = c.exchange;
            shape.marketTime = c.time;
            // readQuote takes the cleaned page, the symbol and the locale, and returns context
            // fields alongside the figures.
            const Quote q = readQuote(QuotePage(CleanQuotePage(QString::fromUtf8(makeQuotePage(shape)))),
                                      QStringLiteral("AAPL"), english);
            const QString got = QStringList{text(q.currency), text(q.exchange), text(q.quoteType), text(q.marketState),
                                            text(q.time), text(q.price), text(q.change), text(q.changePercent)}
                                    .join(QLatin1Char('|'));
            EXPECT_EQ(got, QString::fromLatin1(c.expected)) << int(layout) << " " << c.what;
            // figure(2) is indexed by sub-item, so this checks that the unformatted open keeps the
            // page's own digits, "145.37".
            EXPECT_EQ(q.figure(2).raw, QStringLiteral("145.37")) << "the raw figure behind the window's Open";
        }

    // The 2023 layout: currency and exchange from its header, the price from its element.
    const QByteArray header = titled("Apple Inc. (AAPL) Stock Price - Yahoo Finance") +
                              "<div><span>NasdaqGS - NasdaqGS Real Time Price. Currency in USD</span>"
                              "<fin-streamer data-symbol=\"MSFT\" data-field=\"regularMarketPrice\" value=\"1\">"
                              "<fin-streamer data-symbol=\"AAPL\" data-field=\"regularMarketPrice\" value=\"187.465\">";
    // This page has only a header text and price elements and no figures, so the context comes
    // from text rather than from an object.
    const Quote q = readQuote(QuotePage(CleanQuotePage(QString::fromUtf8(header))), QStringLiteral("AAPL"), english);
    EXPECT_EQ(q.layout, QuoteLayout::NoFigures);
    EXPECT_EQ(q.currency, QStringLiteral("USD"));
    EXPECT_EQ(q.exchange, QStringLiteral("NasdaqGS"));
    // The MSFT element comes first, so taking the first element without checking data-symbol would
    // give "1" instead of "187.465".
    EXPECT_EQ(q.price, QStringLiteral("187.465"));
    EXPECT_FALSE(q.time);
    // With no time the description omits it and labels the price as the regular price.
    EXPECT_EQ(describeQuote(q, QLocale(QLocale::English)), QStringLiteral("AAPL - Apple Inc. - USD, NasdaqGS - regular price 187.465"));
}

TEST(NumberFormat, jsonNumbersKeepThePagesDigits)
{
    // The accepted forms follow JSON's number grammar. The rejected ones break it: a leading "+",
    // a leading zero, a bare "." at either end, a blank, a word, a thousands separator, hex, an
    // empty exponent or a doubled sign.
    for (const char* yes : {"0", "-1.5", "187.465", "151643930624", "2.5e-3", "1E+2", "-0.0163993"})
        EXPECT_TRUE(isJsonNumber(QString::fromLatin1(yes))) << yes;
    for (const char* no : {"", "+1", "01", ".5", "1.", " 1", "NaN", "1,000", "0x10", "1e", "--1", "{}"})
        EXPECT_FALSE(isJsonNumber(QString::fromLatin1(no))) << no;
    // timesHundred shifts the decimal point two places in the text rather than computing in
    // floating point. For example "0.0150" becomes "1.50" and "12" becomes "1200". With an
    // exponent the exponent is raised by 2, so "1e-999" becomes "1e-997". An exponent too large to
    // raise gives an empty result.
    const std::pair<const char*, const char*> percent[] = {
        {"-0.0163993", "-1.63993"}, {"0.05", "5"}, {"0.0150", "1.50"}, {"12", "1200"}, {"2.5e-3", "0.25"},
        {"-1.2E1", "-1200"},        {"0", "0"},           {"1e-999", "1e-997"}, {"-2.5E+600", "-2.5e602"},
        {"1e99999999999999999999", ""},
    };
    for (const auto& [raw, expected] : percent)
        EXPECT_EQ(timesHundred(QString::fromLatin1(raw)), QString::fromLatin1(expected)) << raw;
}

// The price object read from the escaped body as it stands gives what
// decoding the whole body and searching it gives, for every kind of string.
TEST(QuoteReading, objectInAnEscapedStringIsWhatTheDecodedStringHolds)
{
    // The two search patterns are the member name as it appears after decoding and as it appears
    // inside the escaped body.
    const CaseInsensitiveSearch name(u"\"price\"");
    const CaseInsensitiveSearch escaped(u"\\\"price\\\"");
    // The reference decodes the whole body first, then finds the object value of "price" and cuts
    // it at its length. Any failure in those steps gives nothing.
    auto reference = [&](QStringView text) -> std::optional<QString> {
        const auto json = DecodeJsonString(text, 0);
        const qsizetype open = json ? JsonMemberValue(*json, name, u'{') : -1;
        return open < 0 ? std::nullopt : std::optional(json->mid(open, JsonValueLength(*json, open)));
    };
    const QString bodies[] = {
        QStringLiteral(R"("{\"a\":1,\"price\":{\"raw\":1.5,\"fmt\":\"1.5\"},\"b\":2}")"),
        QStringLiteral(R"("{\"PRICE\" \n: \t{\"x\":[1,{\"y\":\"}\"}]},\"z\":0}")"),
        QStringLiteral(R"("{\"price\":1,\"price\":null,\"price\":{\"v\":\"\/\b\f\r\"}}")"),
        QStringLiteral(R"("{\"t\":\"a \\\"price\\\":{1} b\",\"price\":{\"k\":2}}")"), // escaped backslashes: decoded whole
        QStringLiteral(R"("{\u0022price\u0022:{\"k\":3}}")"),
        QStringLiteral(R"("{\"price\":{\"k\":4}")"),            // the object not closed
        QStringLiteral(R"("{\"price\":{\"k\":5}})"),             // the string not closed
        QStringLiteral(R"("{\"price\":{\"k\":\x}}")"),          // an escape JSON has not
        QStringLiteral("\"{\\\"n\\\":\\\"caf\u00e9 \u0122 \U0001F600\\\",\\\"price\\\":{\\\"n\\\":\\\"\u00e9\\\"}}\""),
        QStringLiteral(R"("{\"p\":1}" and "{\"price\":{}}")"),  // after the string's end
        QStringLiteral(R"("")"),
    };
    for (const QString& body : bodies) {
        // Each string at every offset against the sixteen-character blocks.
        for (int pad = 0; pad < 18; ++pad) {
            // The padding shifts the string across every position of the sixteen-character blocks,
            // and the offset argument tells the function where the string starts.
            const QString text = QString(pad, u' ') + body;
            const auto want = reference(QStringView(text).mid(pad));
            EXPECT_EQ(ObjectMemberInJsonString(text, pad, name, escaped), want) << body.toStdString() << " " << pad;
        }
    }
    // These two checks pin the exact result, so the comparisons above cannot pass by both sides
    // giving nothing.
    EXPECT_EQ(ObjectMemberInJsonString(bodies[0], 0, name, escaped), QStringLiteral("{\"raw\":1.5,\"fmt\":\"1.5\"}"));
    EXPECT_EQ(ObjectMemberInJsonString(bodies[3], 0, name, escaped), QStringLiteral("{\"k\":2}"));
}
