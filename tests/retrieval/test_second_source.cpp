// The walk over the sources against local stand-ins of the quote service and
// of Nasdaq's quote API: what each way of the service's refusing sends to the
// second company, what comes back, and what the second company is never sent.
#include "net/qt_http_client.h"
#include "results/quote_row.h"
#include "retrieval/quote_run.h"
#include "sources/quote_service/quote_service.h"
#include "support/nasdaq_stand_in.h"
#include "support/quote_list_service.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace larkspire;
using namespace larkspire::test;

namespace {

// The same quick limits as the list test, so that the 429 and 403 retries cost little time.
HttpLimits quickLimits()
{
    HttpLimits l;
    l.stallMs = 2000;
    l.totalMs = 8000;
    l.firstRetryWaitMs = 10;
    return l;
}

// A 429 with Retry-After 0 lets the client retry at once, so a refusing service is found out
// quickly.
Response tooMany()
{
    Response r;
    r.status = 429;
    r.reason = "Too Many Requests";
    r.headers << QPair<QByteArray, QByteArray>("Retry-After", "0");
    return r;
}

struct Walk {
    QStringList rows;    // "SYM source price name", or "SYM failed: ..."
    QString refusal;     // the run's message when it stopped
    QString givenUp;     // the message of a source given up while the run went on
    int stoppedAt = -1;  // the symbol the run stopped after
};

// Symbols are walked until an outcome says stop. At that point the index and the run's refusal
// message are kept and no later symbol is asked. The given-up message is read only after finish().
Walk walk(QtHttpClient& http, const QString& host, const QUrl& nasdaq, const QStringList& symbols, SourceChoice choice)
{
    Walk w;
    QuoteRun run(http, host, choice, nasdaq);
    for (qsizetype i = 0; i < symbols.size(); ++i) {
        const SymbolOutcome o = run.next(symbols[i], symbols.mid(i + 1, run.lookahead()));
        // A row that holds a quote shows its symbol, source, price and name, with "-" for a
        // missing price or name. Any other row keeps the fetch error.
        w.rows << (o.holdsAQuote() ? QString(o.symbol + QLatin1Char(' ') + o.source + QLatin1Char(' ') +
                                         o.quote.price.value_or(QStringLiteral("-")) + QLatin1Char(' ') +
                                         o.quote.name.value_or(QStringLiteral("-")))
                                   : QString(o.symbol + QStringLiteral(" failed: ") + o.fetch.error));
        if (o.stop) {
            w.refusal = run.refusalMessage();
            w.stoppedAt = int(i);
            break;
        }
    }
    run.finish();
    w.givenUp = run.givenUpMessage().value_or(QString());
    return w;
}

} // namespace

TEST(SecondSource, symbolsTheServiceRefusesComeFromNasdaqAndNothingOfTheServiceGoesThere)
{
    const QStringList us{QStringLiteral("AAPL"), QStringLiteral("MSFT"), QStringLiteral("BRK-B"),
                         QStringLiteral("NVDA"), QStringLiteral("SGOL"), QStringLiteral("AMZN")};
    const QStringList symbols = us + QStringList{QStringLiteral("VOD.L"), QStringLiteral("META")};
    struct Case {
        const char* name;
        SourceChoice choice;
        int refuseAfter;        // service requests answered before it refuses all (-1: never)
        bool nasdaqRefuses;
        int fromNasdaq;         // rows Nasdaq gave
        int stoppedAt;          // -1: the run went to its end
        bool givenUpSaid;
    } cases[] = {
        {"the service refuses from the first request", SourceChoice::Auto, 0, false, 7, -1, true},
        {"the service answers: Nasdaq is never asked", SourceChoice::Auto, -1, false, 0, -1, false},
        {"the service refuses after its first page", SourceChoice::Auto, 1, false, 6, -1, true},
        {"both refuse: the run stops when the service has given up too", SourceChoice::Auto, 0, true, 0, 2, false},
        {"pages alone: no other company, ever", SourceChoice::Pages, 0, false, 0, 2, false},
        {"the order named: Nasdaq first", *sourceChoiceNamed(QStringLiteral("nasdaq,page")), -1, false, 7, -1, false},
    };
    for (const Case& c : cases) {
        QuoteListService service;
        for (const QString& s : symbols)
            service.add(s);
        // The counter rises only for requests the service answers. Once it reaches refuseAfter,
        // every later request gets a 429. With refuseAfter 0 nothing is answered; with -1
        // everything is.
        int served = 0;
        QuoteServer quotes([&](const Request& r) {
            if (c.refuseAfter >= 0 && served >= c.refuseAfter)
                return tooMany();
            ++served;
            return service.answer(r);
        });
        NasdaqStandIn nasdaq;
        nasdaq.stocks = {QStringLiteral("AAPL"), QStringLiteral("MSFT"), QStringLiteral("BRK.B"),
                         QStringLiteral("NVDA"), QStringLiteral("AMZN"), QStringLiteral("META")};
        nasdaq.etfs = {QStringLiteral("SGOL")};
        if (c.nasdaqRefuses)
            nasdaq.fault = [](const Request&) {
                Response r;
                r.status = 403, r.reason = "Forbidden", r.body = "forbidden (simulated outage)";
                return std::optional<Response>(r);
            };
        QuoteServer nasdaqServer([&](const Request& r) { return nasdaq.answer(r); });
        // Another host than the service's: its cookies are kept for their own.
        const QUrl address(QStringLiteral("http://localhost:%1").arg(nasdaqServer.port()));

        QtHttpClient http(quickLimits(), false);
        http.setServiceRules(quoteServiceRules(quotes.host()));
        const Walk w = walk(http, quotes.host(), address, symbols, c.choice);

        // Rows are counted by the " nasdaq " source word. For example, refusing after one page
        // leaves 6 of the 7 to Nasdaq, because the first symbol came from the service.
        EXPECT_EQ(w.rows.filter(QStringLiteral(" nasdaq ")).size(), c.fromNasdaq) << c.name << "\n"
                                                                                 << w.rows.join(u'\n').toStdString();
        // A stoppedAt of 2 means the run stopped after its third symbol.
        EXPECT_EQ(w.stoppedAt, c.stoppedAt) << c.name << " " << w.refusal.toStdString();
        EXPECT_EQ(!w.givenUp.isEmpty(), c.givenUpSaid) << c.name << " " << w.givenUp.toStdString();
        if (c.fromNasdaq > 0) {
            EXPECT_TRUE(w.rows.contains(QStringLiteral("BRK-B nasdaq ") + NasdaqStandIn::priceOf(QStringLiteral("BRK.B")) +
                                        QStringLiteral(" BRK.B Corp.")))
                << c.name << "\n" << w.rows.join(u'\n').toStdString();
            EXPECT_TRUE(w.rows.contains(QStringLiteral("SGOL nasdaq ") + NasdaqStandIn::priceOf(QStringLiteral("SGOL")) +
                                        QStringLiteral(" SGOL Gold Trust ETF")))
                << c.name;
        }
        // When only the service refuses, VOD.L has no second source and keeps the service's own
        // failure text.
        if (c.choice == SourceChoice::Auto && c.refuseAfter == 0 && !c.nasdaqRefuses) {
            EXPECT_TRUE(w.rows.contains(QStringLiteral("VOD.L failed: The quote service keeps refusing requests (HTTP "
                                                       "429 Too Many Requests); not asked again this run")))
                << "a listing Nasdaq does not serve keeps the service's failure\n" << w.rows.join(u'\n').toStdString();
        }
        if (c.nasdaqRefuses) {
            // When both sources refuse, the stop message names both of them.
            EXPECT_TRUE(w.refusal.contains(QStringLiteral("Nasdaq's quote API refuses requests (HTTP 403 Forbidden)")) &&
                        w.refusal.contains(QStringLiteral("The quote service keeps refusing")))
                << w.refusal.toStdString();
        }
        // What reached the second company: its own headers, none of the
        // service's cookies or crumb, never more than two at once.
        for (const Request& r : nasdaq.requests) {
            EXPECT_EQ(r.headers.value("accept"), QByteArray("application/json, text/plain, */*")) << c.name;
            EXPECT_FALSE(r.headers.contains("origin")) << c.name;
            // A "B=" cookie must not reach Nasdaq; the service's cookies stay with its own host.
            EXPECT_FALSE(r.headers.value("cookie").contains("B=")) << c.name;
            EXPECT_FALSE(r.target.contains("crumb")) << c.name;
            // Only the info and summary endpoints are asked, each with an asset class.
            EXPECT_TRUE(r.target.contains("/info?assetclass=") || r.target.contains("/summary?assetclass="))
                << r.target.constData();
            EXPECT_FALSE(r.target.contains("VOD")) << "US listings only";
        }
        // No more than two requests may be open on Nasdaq at the same time.
        EXPECT_LE(nasdaq.mostAtOnce(), 2) << c.name;
        // Nasdaq is asked nothing when the service answers every request or when pages alone are
        // chosen.
        if (c.fromNasdaq == 0 && !c.nasdaqRefuses) {
            EXPECT_TRUE(nasdaq.requests.isEmpty()) << c.name;
        }
    }
}

// A network that is down is one failure: after three symbols in a row that
// reached no source the run stops asking, and says what to try.
TEST(SecondSource, aServiceThatCannotBeReachedStopsTheRunAfterThreeSymbols)
{
    // Listening and then closing leaves a port that was free a moment ago, so connections to it
    // are refused.
    QTcpServer closed; // a port nothing answers on
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString nowhere = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    const struct {
        const char* name;
        SourceChoice choice;
        QUrl nasdaq;
    } cases[] = {
        {"pages alone", SourceChoice::Pages, QUrl()},
        {"every source", SourceChoice::Auto, QUrl(QStringLiteral("http://localhost:%1").arg(closed.serverPort()))},
    };
    const QStringList symbols{QStringLiteral("AAPL"), QStringLiteral("MSFT"), QStringLiteral("NVDA"),
                              QStringLiteral("AMZN"), QStringLiteral("META")};
    for (const auto& c : cases) {
        QtHttpClient http(quickLimits(), false);
        http.setServiceRules(quoteServiceRules(nowhere));
        const Walk w = walk(http, nowhere, c.nasdaq, symbols, c.choice);
        // Three unreachable symbols in a row, indexes 0 to 2, stop the run. The last two symbols
        // are never asked.
        EXPECT_EQ(w.stoppedAt, 2) << c.name << "\n" << w.rows.join(u'\n').toStdString();
        EXPECT_TRUE(w.refusal.startsWith(QStringLiteral("The quote service cannot be reached (Connection refused): 3 "
                                                        "symbols in a row got no answer")))
            << w.refusal.toStdString();
        // The stop message also suggests running the check command.
        EXPECT_TRUE(w.refusal.contains(QStringLiteral("'larkspire --check'"))) << c.name;
    }
}
