// The service's redirect hop as the client learns, keeps and drops it: where
// the quote URL of a symbol leads, so that later symbols are asked there at
// once; the page's own address after a 404; a kept address that fails.
#include "net/qt_http_client.h"

#include "net/qt_http_client_job.h"

namespace larkspire {

void QtHttpClient::keepShape(Service& s)
{
    s.kept = s.shape ? std::optional(KeptCookieJar::Address{s.shape->before, s.shape->after, s.shapeIsPageAddress})
                     : std::nullopt;
    // The file keeps the hop of the service whose cookies it keeps.
    if (m_keptCookies && &s == m_services.front().get())
        m_keptCookies->keepAddress(s.kept);
}

bool QtHttpClient::hopLearnt(Job& job, PageTransfer::Outcome& outcome)
{
    HttpResult& r = outcome.result;
    Service& s = *job.service;
    // Data is asked where it is: it teaches nothing of the pages' hop.
    if (s.rules.pageFetching(job.url).isValid())
        return true;
    if (!s.rules.learnsHops()) { // nothing to learn: every page at the address asked
        s.learning = false;
        return true;
    }
    const QString symbol = s.rules.keyOf(job.url);
    const bool unknown = r.failure == FetchFailure::NotFound;
    if (job.pageAddress.isValid()) {
        // The page's own address after the quote URL's 404: when it gives
        // the quote, the run goes there from now on.
        job.pageAddress = QUrl();
        const bool consent = r.ok && isConsentBody(job.page, s.rules);
        const bool quote = r.ok && !consent && bodyNamesKey(job.page, s.rules, symbol, m_buffers.head());
        if (!s.shape && quote) {
            s.shape = s.rules.learnAddress(job.url, outcome.finalUrl);
            s.shapeIsPageAddress = s.shape.has_value();
            if (s.shape) {
                note(QStringLiteral("later symbols are asked at the page's own address"));
                keepShape(s);
            }
        }
        s.learning = false;
        // No page of the symbol there either: the quote URL's 404 says best
        // what happened.
        if ((r.ok && !consent && !quote) || unknown)
            r = std::exchange(job.firstAnswer, HttpResult());
        return true;
    }
    if (job.direct.isValid()) {
        // The page's own address not knowing a symbol is the service's word.
        if (s.shapeIsPageAddress && unknown)
            return true;
        // Asked past the hop: any answer but a good page (a refusal is
        // waited out as anywhere) sends the page back to the quote URL, and
        // the run there from now on.
        const bool consent = r.ok && isConsentBody(job.page, s.rules);
        const bool slowDown = r.failure == FetchFailure::Refused && r.status != 403;
        const bool wrong = (!r.ok && !slowDown) || (!consent && outcome.redirects > 0) ||
                           (r.ok && !consent && !bodyNamesKey(job.page, s.rules, symbol, m_buffers.head()));
        return !(wrong && backToQuoteUrl(job));
    }
    if (r.status == 404 && !job.triedPageAddress && s.rules.ownPageAddress) {
        // The quote URL no longer leads to the page: its own address once.
        job.triedPageAddress = true;
        job.pageAddress = s.rules.ownPageAddress(job.url);
        if (job.pageAddress.isValid()) {
            job.firstAnswer = r;
            note(QStringLiteral("the quote URL answered 404; asked at the page's own address"));
            job.state = Job::State::Queued;
            pump();
            return false;
        }
    }
    if (!s.shape && !s.shapeDropped && r.ok && outcome.redirects > 0 && !isConsentBody(job.page, s.rules) &&
        bodyNamesKey(job.page, s.rules, symbol, m_buffers.head())) {
        s.shape = s.rules.learnAddress(job.url, outcome.finalUrl);
        if (s.shape) {
            note(QStringLiteral("later symbols are asked at ") + shownUrl(outcome.finalUrl) +
                 QStringLiteral("'s address, past the redirect"));
            keepShape(s);
        }
    }
    // A quote URL that gives its page without a hop: later runs need not
    // wait for their first answer.
    s.answersDirectly = s.answersDirectly || (r.ok && outcome.redirects == 0 && !isConsentBody(job.page, s.rules));
    s.learning = false;
    return true;
}

bool QtHttpClient::backToQuoteUrl(Job& job)
{
    if (!job.direct.isValid())
        return false;
    Service& s = *job.service;
    note(QStringLiteral("the learned address failed for this symbol; asked again at the quote URL"));
    s.shape.reset();
    s.shapeIsPageAddress = false;
    // A kept one is forgotten and learned again at once; one this run
    // learned is not learned again this run.
    s.shapeDropped = !s.shapeKept;
    s.learning = s.shapeKept;
    if (s.shapeKept)
        keepShape(s);
    s.shapeKept = false;
    job.pastHop = false;
    job.direct = QUrl();
    job.state = Job::State::Queued;
    pump();
    return true;
}

} // namespace larkspire
