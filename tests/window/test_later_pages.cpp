// Today's quote pages and the cookie consent form, through the real window
// and HTTP client against a local server.
#include "window/retrieval_fixture.h"

#include <QUrlQuery>

using namespace larkspire;
using namespace larkspire::test;

namespace {

// Builds the consent form page: four named hidden inputs carry a token, the session, the URL to
// return to and a namespace, followed by an accept button and a reject submit button. With sparse,
// the form also gets an input without a name, an input without a value and a plain button. The
// expected post in the consent test leaves all three out.
QByteArray consentPage(const QByteArray& doneUrl, bool sparse = false)
{
    // The return URL goes into an attribute, so & and = are written as entities. For AAA,
    // "/q?s=AAA&guccounter=1" becomes "/q?s&#x3D;AAA&amp;guccounter&#x3D;1". The client has to
    // decode them before posting, because the server reads the value back from the post.
    QByteArray escaped = doneUrl;
    escaped.replace("&", "&amp;").replace("=", "&#x3D;");
    // The form's action is empty, so a browser posts it back to the form page's own path. That is
    // why consentService answers a POST on /v2/collectConsent.
    return "<html><head><title>Yahoo is part of the Yahoo family of brands</title></head><body>"
           "<form method=\"post\" class=\"consent-form\" action=\"\">"
           "<input type=\"hidden\" name=\"csrfToken\" value=\"tok+1\">"
           "<input type=\"hidden\" name=\"sessionId\" value=\"3_cc-session_77\">"
           "<input type=\"hidden\" name=\"originalDoneUrl\" value=\"" + escaped + "\">"
           "<input type=\"hidden\" name=\"namespace\" value=\"yahoo\">" +
           (sparse ? QByteArray("<input type=\"hidden\" value=\"orphan\"><input type=\"hidden\" name=\"empty\">"
                                "<button type=\"button\" class=\"scroll\">More</button>")
                   : QByteArray()) +
           "<button type=\"submit\" name=\"agree\" value=\"agree\">Accept all</button>"
           "<button type=\"submit\" name=\"reject\" value=\"reject\">Reject all</button></form></body></html>";
}

// Gives a 302 to location. With an empty cookie no Set-Cookie header is added at all, which is how
// a decline that sets no cookie is served.
Response redirect(const QByteArray& location, const QByteArray& cookie = {})
{
    Response r;
    r.status = 302;
    r.reason = "Found";
    r.headers = {{"Location", location}};
    if (!cookie.isEmpty())
        r.headers.append({"Set-Cookie", cookie});
    return r;
}

} // namespace

// The fields below switch the consent service between the variants the tests need. Each test sets
// them before it installs consentService as requestHandler.
class LaterPages : public RetrievalRun {
protected:
    // The service as visitors from the EU see it: every quote request without
    // the consent cookie goes to the form; declining sets the cookie (unless
    // the test says otherwise) and leads back to the quote.
    Response consentService(const Request& r)
    {
        // Drops the query. When there is no '?', indexOf gives -1 and left(-1) keeps the whole
        // target.
        const QByteArray path = r.target.left(r.target.indexOf('?'));
        // Any request whose cookie header holds A1=declined gets the quote directly. Once the
        // client keeps that cookie, no later request meets the form.
        const bool hasCookie = r.headers.value("cookie").contains("A1=declined");
        const QByteArray symbol = QuoteServer::symbolOf(r).toUtf8();
        // Only quote requests without the cookie are turned aside. In the viaGuce variant they
        // first get an extra /consent hop, which the next branch forwards to the same form.
        if (path == "/q" && !hasCookie)
            return redirect(QByteArray(viaGuce ? "/consent?brandType=nonEu&gcrumb=g1&s="
                                               : "/v2/collectConsent?sessionId=3_cc-session_77&s=") +
                            symbol);
        if (path == "/consent")
            return redirect("/v2/collectConsent?sessionId=3_cc-session_77&s=" + symbol);
        if (path == "/v2/collectConsent" && r.method == "GET") {
            Response page;
            // The done URL points back at this server's quote page for the same symbol, so
            // following the redirect after the post fetches the quote the run asked for.
            page.body = consentPage("http://" + server->host().toUtf8() + "/q?s=" + symbol + "&guccounter=1", sparseForm);
            return page;
        }
        if (path == "/v2/collectConsent" && r.method == "POST") {
            posts << r.body;
            // The decoded originalDoneUrl is read from the posted body, so the redirect only leads
            // to the quote if the client posted the value with its entities undone.
            const QUrlQuery form(QString::fromUtf8(r.body));
            const QByteArray done =
                form.queryItemValue(QStringLiteral("originalDoneUrl"), QUrl::FullyDecoded).toUtf8();
            // With setsCookie false the decline is taken but nothing is stored, so the redirect
            // back to the quote lands on the form again.
            const QByteArray cookie = setsCookie ? QByteArray("A1=declined; Path=/") : QByteArray();
            // The rows in the in-flight test still come in this variant, so the client has to ask
            // for the quote again itself.
            if (answersInPlace) { // thanks, and no way back to the quote
                Response thanks;
                thanks.headers.append({"Set-Cookie", cookie});
                thanks.body = "<html><body>Thank you</body></html>";
                return thanks;
            }
            return redirect(done, cookie);
        }
        // Every other request, a /q with the cookie included, gets the small page, whose price
        // 10.75 the row checks look for.
        Response quote;
        quote.body = smallPage(QuoteServer::symbolOf(r), QStringLiteral("Declined Corp."));
        return quote;
    }

    // Each posted form body, in order; its size tells how many times the consent was answered.
    QList<QByteArray> posts;
    bool setsCookie = true;
    bool answersInPlace = false;
    bool viaGuce = false;    // the way to the form leads through guce.yahoo.com first
    bool sparseForm = false; // the form has inputs without a name or a value, and a button of its own
};

// BBB uses the embedded-store layout and the others the fetched-data layout. CCC's page names
// OTHER in its quoteSummary fetch, so none of its figures belong to CCC.
TEST_F(LaterPages, eachLayoutThroughTheWindow)
{
    handler = [](const QString& s) {
        PageShape shape;
        shape.symbol = s;
        shape.shortName = s + QStringLiteral(" (Holdings) &amp; Co");
        shape.targetBytes = 150 * 1024;
        shape.layout = s == QStringLiteral("BBB") ? PageLayout::EmbeddedStore : PageLayout::FetchedData;
        if (s == QStringLiteral("CCC"))
            shape.summaryFetchSymbol = QStringLiteral("OTHER");
        Response r;
        r.body = makeQuotePage(shape);
        r.gzip = true;
        return r;
    };
    symbolsAre({"aaa", "BBB", "CCC"});
    window->controls().showNamesCheck->setChecked(false);
    run();
    // Worked numbers: the price shown is the post-market 145.52, not the regular 145.81. Volumes
    // get two decimals and thousands separators. The market cap 2415632670720 divided by a billion
    // is 2415.63, shown as 2415.63B. The last cell is the previous close.
    const QString figures = QStringLiteral("|145.52|145.37|146.83|144.9|84,359,936.00|88,312,465.00|2415.63B|144.84");
    // CCC still gets a row, under its symbol with eight empty cells, because its page's figures
    // belong to OTHER.
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("aaa") + figures, QStringLiteral("BBB") + figures,
                                   QStringLiteral("CCC||||||||")}));
    window->controls().showNamesCheck->setChecked(true);
    run();
    ASSERT_EQ(window->resultsList().count(), 3);
    // The name keeps the &amp; written in the shape unchanged, and unlike smallPage names it has
    // no trailing blank.
    EXPECT_EQ(window->resultsList().text(1), QStringLiteral("AAA (Holdings) &amp; Co"));
    EXPECT_EQ(window->resultsList().text(2), QStringLiteral("BBB (Holdings) &amp; Co"));
    // Both runs end in a bare "Done.", so CCC's empty row counts as a quote given.
    EXPECT_EQ(dialogs.messageTexts(), (QStringList{QStringLiteral("Done."), QStringLiteral("Done.")}));
}

TEST_F(LaterPages, consentIsDeclinedOnceAsABrowserPostsTheFormAndItsCookieServesEveryLaterRequest)
{
    // The form as it was, and the ways seen since 2025: through guce.yahoo.com
    // first, with inputs that have no name or no value and a button of its own.
    for (const bool newer : {false, true}) {
        // restart() gives a new window and client with no cookie, so each pass meets the form
        // afresh. Posts and boxes are cleared by hand because the fixture outlives the pass.
        restart();
        posts.clear();
        dialogs.messages.clear();
        // The newer pass turns on the extra hop and the sparse form together.
        viaGuce = sparseForm = newer;
        requestHandler = [this](const Request& r) { return consentService(r); };
        window->controls().showNamesCheck->setChecked(false);
        symbolsAre({"AAA", "BBB"});
        run();
        EXPECT_EQ(dialogs.messageTexts(), QStringList{QStringLiteral("Done.")});
        EXPECT_EQ(rows().size(), 2);
        EXPECT_TRUE(rows().value(1).startsWith(QStringLiteral("BBB|10.75|")));
        // AAA's decline sets the cookie and BBB's request carries it, so one post covers the run.
        ASSERT_EQ(posts.size(), 1) << "answered once, not for every symbol";
        // Worked: + in the token becomes %2B, the host's colon becomes %3A, and the done URL's / ?
        // = & are percent-encoded. The inputs keep the form's order, and only the reject button's
        // name and value are sent.
        EXPECT_EQ(posts[0], "csrfToken=tok%2B1&sessionId=3_cc-session_77&originalDoneUrl=http%3A%2F%2F" +
                                server->host().toUtf8().replace(":", "%3A") +
                                "%2Fq%3Fs%3DAAA%26guccounter%3D1&namespace=yahoo&reject=reject")
            << "only named inputs with a value, and the reject button";
        EXPECT_EQ(std::any_of(server->requests().begin(), server->requests().end(),
                              [](const Request& r) { return r.target.startsWith("/consent?brandType=nonEu"); }),
                  newer);
        // Dereferences without a check; the assert on posts above ensures a POST was seen.
        const Request& post = *std::find_if(server->requests().begin(), server->requests().end(),
                                            [](const Request& r) { return r.method == "POST"; });
        // The post carries the headers a browser sends for a same-origin form submission, with the
        // form page as referer.
        EXPECT_EQ(post.headers.value("content-type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(post.headers.value("origin"), "http://" + server->host().toUtf8());
        EXPECT_EQ(post.headers.value("sec-fetch-site"), "same-origin");
        EXPECT_EQ(post.headers.value("cache-control"), "max-age=0");
        EXPECT_TRUE(post.headers.value("referer").contains("/v2/collectConsent?sessionId=3_cc-session_77"));

        const qsizetype before = server->requests().size();
        run();
        EXPECT_EQ(posts.size(), 1) << "a second run needs no new answer";
        // The cookie stays with the client between runs, so the second run costs exactly one
        // request per symbol.
        EXPECT_EQ(server->requests().size() - before, 2);
        EXPECT_EQ(rows().size(), 2);
    }
}

TEST_F(LaterPages, consentThatComesBackAfterDecliningFailsOnceAndTheRunGoesOn)
{
    // The decline is accepted but no cookie is set, so AAA's way back to its quote meets the form
    // again and fails.
    setsCookie = false;
    requestHandler = [this](const Request& r) { return consentService(r); };
    symbolsAre({"AAA", "BBB"});
    run();
    // BBB also meets the form, yet no second post is made, so both symbols fail.
    EXPECT_EQ(posts.size(), 1) << "a decline that did not stick is never sent again";
    EXPECT_EQ(window->resultsList().count(), 0);
    // Three boxes are expected: AAA's and BBB's error reports, and the end box naming both.
    ASSERT_EQ(dialogs.messages.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(dialogs.messages[size_t(i)].text.startsWith(
            QString::fromLatin1(i == 0 ? "AAA: " : "BBB: ") +
            QStringLiteral("The quote service asked for cookie consent again after it was declined\r\n")));
        // Each report ends with the step 116 location followed by two carriage returns.
        EXPECT_TRUE(dialogs.messages[size_t(i)].text.contains(QStringLiteral(" at line 116\r\r")));
    }
    EXPECT_EQ(dialogs.messages[2].text, QStringLiteral("Done.\r\rNo quote for: AAA, BBB"));
}

TEST_F(LaterPages, consentMetByRequestsInFlightIsAnsweredOnceAndAnAnswerInPlaceAsksAgain)
{
    for (const bool inPlace : {false, true}) {
        // Several requests may be out at once, so more than one symbol can meet the form before
        // the decline is posted.
        maxInFlight = 4;
        restart(); // a new client: no cookie yet
        posts.clear();
        answersInPlace = inPlace;
        requestHandler = [this](const Request& r) { return consentService(r); };
        window->controls().showNamesCheck->setChecked(false);
        symbolsAre({"AAA", "BBB", "CCC"});
        dialogs.messages.clear();
        run();
        // In either variant the form is answered only once for the three symbols.
        EXPECT_EQ(posts.size(), 1) << inPlace;
        EXPECT_EQ(rows().size(), 3) << inPlace;
        EXPECT_TRUE(rows().value(0).startsWith(QStringLiteral("AAA|10.75|"))) << inPlace;
        EXPECT_EQ(dialogs.messageTexts(), QStringList{QStringLiteral("Done.")}) << inPlace;
    }
}

TEST_F(LaterPages, eachRowSaysWhatItsFiguresMean)
{
    handler = [](const QString& s) {
        PageShape shape;
        shape.layout = PageLayout::FetchedData;
        shape.symbol = s;
        shape.targetBytes = 20 * 1024;
        Response r;
        r.body = makeQuotePage(shape);
        return r;
    };
    symbolsAre({"AAPL"});
    run();
    ASSERT_EQ(window->resultsList().count(), 1);
    // index() counts from 0 while text and subItem count rows from 1, so this is the first row's
    // fourth column.
    const QModelIndex cell = window->resultsList().index(0, 3);
    const QString tip = cell.data(Qt::ToolTipRole).toString();
    // The tip names the symbol, name, currency and exchange. It ends by saying the shown price is
    // post-market, with the regular price beside it, and where the figures came from.
    EXPECT_TRUE(tip.startsWith(QStringLiteral("AAPL - Apple Inc. - USD, NasdaqGS - "))) << tip.toStdString();
    EXPECT_TRUE(tip.endsWith(QStringLiteral(", post - regular price 145.81 - from the quote service's page")))
        << tip.toStdString();
    EXPECT_EQ(cell.data(Qt::AccessibleDescriptionRole).toString(), tip);
    // The first column's description is also prefixed with the row's tick state; new rows are
    // unticked.
    EXPECT_EQ(window->resultsList().index(0, 0).data(Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("not ticked - ") + tip);
    EXPECT_EQ(window->resultsList().subItem(1, 2), QStringLiteral("145.37")) << "the window's cells as before";
}
