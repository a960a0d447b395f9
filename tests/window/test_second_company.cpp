// The window when the quote service refuses and Nasdaq's quote API answers:
// the rows in list order, each row's tooltip naming where it came from, and
// an end that says what was asked of whom and which columns stay blank.
#include "support/nasdaq_stand_in.h"
#include "window/retrieval_fixture.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace larkspire;
using namespace larkspire::test;

namespace {

class SecondCompany : public RetrievalRun {};

} // namespace

TEST_F(SecondCompany, theRowsTheServiceRefusedComeFromNasdaqAndTheEndSaysSo)
{
    NasdaqStandIn nasdaq;
    nasdaq.stocks = {QStringLiteral("AAPL"), QStringLiteral("MSFT"), QStringLiteral("NVDA")};
    QuoteServer nasdaqServer([&](const Request& r) { return nasdaq.answer(r); });
    nasdaqAddress = QUrl(QStringLiteral("http://localhost:%1").arg(nasdaqServer.port()));
    putStored(kKeyQuoteSource, QStringLiteral("auto"));
    requestHandler = [](const Request&) {
        Response r;
        r.status = 429, r.reason = "Too Many Requests";
        r.headers << QPair<QByteArray, QByteArray>("Retry-After", "0");
        return r;
    };
    restart();
    symbolsAre({"AAPL", "MSFT", "VOD.L", "NVDA"});
    run();

    const QStringList got = rows();
    ASSERT_EQ(got.size(), 3) << got.join(u'\n').toStdString();
    EXPECT_TRUE(got[0].startsWith(QStringLiteral("AAPL Corp.|||"))) << "no Stock Price while the market is closed, no Open";
    EXPECT_TRUE(got[2].startsWith(QStringLiteral("NVDA Corp.|"))) << "in list order";
    EXPECT_TRUE(window->resultsList().index(0, 1).data(Qt::ToolTipRole).toString().endsWith(
        QStringLiteral("from Nasdaq's quote API")));
    const QStringList texts = dialogs.messageTexts();
    ASSERT_GE(texts.size(), 3);
    // VOD.L is no US listing: the service's own failure, in its box.
    EXPECT_TRUE(texts.filter(QStringLiteral("VOD.L: Too Many Requests (HTTP 429)")).size() == 1)
        << texts.join(u'\n').toStdString();
    EXPECT_EQ(texts[texts.size() - 2], QStringLiteral("The quote service keeps refusing requests (HTTP 429 Too Many "
                                                       "Requests); its symbols were asked of Nasdaq's quote API."));
    EXPECT_EQ(texts.back(), QStringLiteral("Done.\r\rNo quote for: VOD.L\r\r3 row(s) came from Nasdaq's quote API, "
                                           "which leaves blank: Stock Price, Open, Avg Vol."));
}

// With the network down, a run of many symbols shows one box that says the
// service cannot be reached, not one for every symbol.
TEST_F(SecondCompany, aServiceThatCannotBeReachedIsOneBoxNotOneASymbol)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    quoteHost = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    window.reset();
    start();
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many << QStringLiteral("S%1").arg(i);
    window->symbolList().addMany(many);
    run();
    const QStringList texts = dialogs.messageTexts();
    ASSERT_EQ(texts.size(), 2) << texts.join(u'\n').toStdString();
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("The quote service cannot be reached"))) << texts[0].toStdString();
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("Done.\r\rNo quote for: S0, S1, S2"))) << texts[1].toStdString();
    EXPECT_EQ(window->resultsList().count(), 0);
}

// A symbol that fails alone among others that come keeps its box; an entry
// that cannot be a symbol is kept in the list, not sent, and named at the end.
TEST_F(SecondCompany, aLoneFailureKeepsItsBoxAndACommentIsNotSent)
{
    handler = [](const QString& symbol) {
        Response r;
        r.resetMidBody = symbol == QStringLiteral("BBB");
        r.body = smallPage(symbol, symbol + QStringLiteral(" Corp."));
        return r;
    };
    symbolsAre({"AAA", "# my watch list", "BBB", "CCC", "BRK B"});
    run();
    EXPECT_EQ(window->resultsList().count(), 2);
    const QStringList texts = dialogs.messageTexts();
    EXPECT_EQ(texts.filter(QStringLiteral("BBB: ")).size(), 1) << texts.join(u'\n').toStdString();
    EXPECT_TRUE(texts.back().endsWith(QStringLiteral("Not a symbol, not asked: # my watch list, BRK B")))
        << texts.back().toStdString();
    EXPECT_EQ(symbols().size(), 5) << "the list keeps them";
    for (const QString& asked : requestedSymbols())
        EXPECT_FALSE(asked.contains(QStringLiteral("watch")) || asked.contains(QStringLiteral("BRK"))) << asked.toStdString();
}
