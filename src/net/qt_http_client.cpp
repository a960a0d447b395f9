/*
 * Turns the client's blocking get() into a queue of asynchronous jobs. get() finds or makes the
 * job for a URL, runs a local event loop until settle() marks it Done, then decodes its body and
 * erases it, while fetchAhead() reorders the queue around the pages someone waits for. start()
 * picks where a job is sent and makes a PageTransfer whose completion calls finished(). finished()
 * handles the consent decline, the redirect hop, and "slow down" waits through retryLater()'s
 * timer, and most paths end in settle(). Body memory is borrowed from m_buffers and always given
 * back, and pump() is called after each change of state.
 */
#include "net/qt_http_client.h"

#include "net/qt_http_client_job.h"

#include "core/text_decoding.h"
#include "net/browser_identity.h"
#include "net/tls_hello.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace larkspire {

namespace {

// Used by both finished() and consentMet() when the form comes back after the decline and the job
// was not asked past the hop, so backToQuoteUrl() cannot retry it.
const QString kAskedAgain = QStringLiteral("The quote service asked for cookie consent again after it was declined");

// Sets only the failure kind and message; every other field keeps its default.
HttpResult failure(FetchFailure kind, const QString& error)
{
    HttpResult r;
    r.failure = kind;
    r.error = error;
    return r;
}

} // namespace


QtHttpClient::QtHttpClient(HttpLimits limits, bool useSystemProxy, QObject* parent)
    : QObject(parent), m_limits(limits), m_manager(new QNetworkAccessManager(this)),
      m_userAgent(chromeUserAgent(chromeMajorVersionOn(QDate::currentDate()))),
      m_acceptLanguage(acceptLanguageFor(QLocale::system())), m_tls(browserTls().configuration)
{
    // The first service has default rules and an empty key; keepCookiesIn() reads its cookie
    // domain, and its hop is the one written to the file.
    m_services.push_back(std::make_unique<Service>(ServiceRules(), m_limits));
    m_manager->setStrictTransportSecurityEnabled(true);
    shapeTlsHelloLikeChrome();
    // setUseSystemConfiguration is application-wide in Qt, while NoProxy below touches only this
    // client's manager.
    if (useSystemProxy) {
        // On Linux this reads http_proxy, https_proxy and no_proxy.
        QNetworkProxyFactory::setUseSystemConfiguration(true);
    } else {
        m_manager->setProxy(QNetworkProxy::NoProxy);
    }
}

QtHttpClient::~QtHttpClient()
{
    // Cancels every transfer and hands any decline in progress back to the pacing before the jar
    // writes its file.
    for (auto& job : m_jobs)
        drop(*job);
    if (m_keptCookies)
        m_keptCookies->save();
}

HttpResult QtHttpClient::get(const QUrl& url)
{
    // A cipher list that could not be used refuses every page here, without queueing a job.
    if (!m_tlsError.isEmpty())
        return failure(FetchFailure::Unusable, m_tlsError);
    // A job already waited for is skipped, so a nested get() for the same URL, run from an event
    // during the outer wait, gets its own job.
    auto found = std::find_if(m_jobs.begin(), m_jobs.end(),
                              [&](const auto& j) { return j->url == url && !j->loop; });
    if (found == m_jobs.end()) {
        // Placed at the front of the queue, ahead of pages fetched ahead.
        m_jobs.push_front(jobFor(url));
        found = m_jobs.begin();
    }
    Job& job = **found;
    QEventLoop loop;
    job.loop = &loop;
    // Kept and restored because get() can be re-entered from events while loop.exec() runs;
    // m_waiting tells finished() and the retry timer whose wait to report.
    Job* const outer = std::exchange(m_waiting, &job);
    if (job.state == Job::State::Waiting && waitReport)
        waitReport(int((job.timer->remainingTime() + 999) / 1000));
    pump();
    // Every event runs meanwhile: which input may act during a fetch is the
    // caller's choice (the window holds clicks and keys back).
    if (job.state != Job::State::Done)
        loop.exec();
    m_waiting = outer;
    HttpResult result = std::move(job.result);
    if (result.ok) {
        // Decoded now, not when it came: pages fetched ahead wait as bytes.
        result.body = m_buffers.text();
        decodeBodyInto(result.body, job.page.bytes, job.page.contentType);
    }
    m_buffers.giveBack(std::move(job.page.bytes));
    // Erased by address, not by position, because fetchAhead() or a nested get() may have
    // reordered the deque while the loop ran; the Job itself never moves, since the deque holds
    // pointers.
    m_jobs.erase(std::find_if(m_jobs.begin(), m_jobs.end(), [&](const auto& j) { return j.get() == &job; }));
    pump();
    if (m_jobs.empty() && m_keptCookies) // the run's last page: what the service set is kept
        m_keptCookies->save();
    return result;
}

// Example: the queue [A waited for, B, C] with next [C, D] becomes [A, C, D-new]; B is dropped.
// The used flags let a URL named twice match two different jobs, or create a second one.
void QtHttpClient::fetchAhead(const QList<QUrl>& next)
{
    // The pages named, in their order: those already on their way keep
    // going, the others are dropped; pages someone waits for stay.
    std::deque<std::unique_ptr<Job>> kept;
    std::vector<bool> used(m_jobs.size(), false);
    for (const QUrl& url : next) {
        qsizetype at = -1;
        for (size_t i = 0; i < m_jobs.size() && at < 0; ++i)
            if (!used[i] && !m_jobs[i]->loop && m_jobs[i]->url == url)
                at = qsizetype(i);
        if (at >= 0) {
            used[size_t(at)] = true;
            kept.push_back(std::move(m_jobs[size_t(at)]));
        } else {
            kept.push_back(jobFor(url));
        }
    }
    for (size_t i = 0; i < m_jobs.size(); ++i) {
        if (used[i])
            continue;
        // Waited-for jobs are never dropped here and are placed before the pages fetched ahead.
        if (m_jobs[i]->loop) {
            kept.push_front(std::move(m_jobs[i]));
        } else {
            drop(*m_jobs[i]);
        }
    }
    m_jobs = std::move(kept);
    pump();
}

void QtHttpClient::abort()
{
    // Each waiting get() wakes with a Cancelled result; jobs nobody waits for are erased at once.
    for (auto& job : m_jobs) {
        drop(*job);
        job->result = failure(FetchFailure::Cancelled, QStringLiteral("Operation cancelled"));
        job->state = Job::State::Done;
        if (job->loop)
            job->loop->quit();
    }
    // Pages someone waits for leave when their get() returns.
    m_jobs.erase(std::remove_if(m_jobs.begin(), m_jobs.end(), [](const auto& j) { return !j->loop; }), m_jobs.end());
    for (auto& service : m_services)
        service->pacing.declineDropped();
}

QString QtHttpClient::setTlsCiphers(const QString& ciphers, const QString& givenBy)
{
    TlsChoice choice = browserTls(ciphers);
    // The connection cache is cleared even when the new list fails. On failure m_tls keeps its
    // earlier value, but the error makes get() refuse until a usable list is given.
    m_tlsError.clear();
    // Connections already made keep the handshake they were made with.
    m_manager->clearConnectionCache();
    if (choice.error.isEmpty())
        m_tls = std::move(choice.configuration);
    else
        m_tlsError = givenBy + QStringLiteral(" cannot be used: ") + choice.error +
                     QStringLiteral(". No page is asked for with a handshake nobody chose: name cipher suites this "
                                    "computer knows, or leave it out for the program's own.");
    return m_tlsError;
}

QString QtHttpClient::setupError() const { return m_tlsError; }

void QtHttpClient::keepCookiesIn(const QString& file)
{
    // Reads the first service's cookie domain, so setServiceRules() must come first. The address
    // and token kept in the file become this run's starting point.
    m_keptCookies = new KeptCookieJar(file, m_services.front()->rules.cookieDomain);
    m_manager->setCookieJar(m_keptCookies); // the manager owns it
    m_services.front()->kept = m_keptCookies->keptAddress();
    m_token = m_keptCookies->keptToken();
}

bool QtHttpClient::holdsCookiesFor(const QUrl& url) const
{
    const QNetworkCookieJar* jar = m_manager->cookieJar();
    return jar && !jar->cookiesForUrl(url).isEmpty();
}

void QtHttpClient::keepToken(const KeptToken& token)
{
    m_token = token;
    if (m_keptCookies)
        m_keptCookies->keepToken(token);
}

QString QtHttpClient::keptValue(const QString& key) const
{
    // Without a file, values live only in m_values for this process; an empty value there removes
    // the key.
    return m_keptCookies ? m_keptCookies->keptValue(key) : m_values.value(key);
}

void QtHttpClient::keepValue(const QString& key, const QString& value)
{
    if (m_keptCookies)
        m_keptCookies->keepValue(key, value);
    else if (value.isEmpty())
        m_values.remove(key);
    else
        m_values.insert(key, value);
}

bool QtHttpClient::setUserAgent(const QString& userAgent)
{
    const QString text = userAgent.trimmed();
    // Only printable ASCII (0x20 to 0x7E) of 1 to 512 characters is taken, so toLatin1() loses
    // nothing; tabs are refused too. On refusal the earlier agent stays.
    if (text.isEmpty() || text.size() > 512 ||
        std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() > 0x7E; }))
        return false;
    m_userAgent = text.toLatin1();
    return true;
}

void QtHttpClient::drop(Job& job)
{
    if (job.transfer) {
        // A cancelled transfer never calls its done callback, so finished() will not run for it;
        // deletion waits for the event loop.
        job.transfer->cancel();
        job.transfer->deleteLater();
        job.transfer = nullptr;
    }
    if (job.declining)
        job.service->pacing.declineDropped();
    job.declining = false;
    // Destroying the timer also ends a pending retry wait, together with its connection.
    job.timer.reset();
}

PageTransfer* QtHttpClient::transfer(Job& job, const QUrl& url, std::optional<QByteArray> form, const QUrl& formPage)
{
    // The job's own URL is the transfer's origin, against which its redirects are judged. The
    // callback holds the Job by reference, which stays valid because drop() cancels the transfer
    // before a job is discarded.
    return new PageTransfer(m_manager, job.service->limits, url, job.url, std::move(form),
                            {m_userAgent, m_acceptLanguage, m_tls, formPage, trace, m_buffers.bytes(),
                             &job.service->rules},
                            [this, &job] { finished(job); },
                            this);
}

void QtHttpClient::start(Job& job)
{
    job.state = Job::State::Running;
    Service& s = *job.service;
    job.sentInRound = s.pacing.consentRound();
    // Past the hop only when a shape was learned, the job is still allowed that way, no own-page
    // retry is pending, and the rules learn hops.
    job.direct = s.shape && job.pastHop && !job.pageAddress.isValid() && s.rules.learnsHops()
                     ? s.rules.applyAddress(*s.shape, job.url)
                     : QUrl();
    // An address made from the shape goes only where a redirect may go.
    if (job.direct.isValid() && !s.rules.mayGo(job.direct, job.url, job.url))
        job.direct = QUrl();
    // Marking it here means a later 404 from the learned address does not also try the page's own
    // address.
    job.triedPageAddress = job.triedPageAddress || job.direct.isValid();
    // The page's own address goes first, then the learned address, else the URL asked.
    const QUrl& to = job.pageAddress.isValid() ? job.pageAddress : job.direct.isValid() ? job.direct : job.url;
    job.transfer = transfer(job, to, std::nullopt, QUrl());
}

void QtHttpClient::finished(Job& job)
{
    PageTransfer* done = std::exchange(job.transfer, nullptr);
    PageTransfer::Outcome outcome = std::move(done->outcome);
    // Deferred because finished() runs inside this transfer's callback.
    done->deleteLater();
    outcome.result.url = outcome.finalUrl;
    // The page's bytes from any earlier attempt go back to the buffers as the new body takes their
    // place.
    m_buffers.giveBack(std::exchange(job.page, std::move(outcome.page)).bytes);
    const HttpResult& r = outcome.result;
    Service& s = *job.service;
    if (job.declining) {
        // The answer to the declined consent form.
        job.declining = false;
        const bool formAgain = r.ok && isConsentBody(job.page, s.rules);
        // The decline counts as taken only when its answer is not the form again.
        s.pacing.declineAnswered(r.ok, !formAgain);
        if (formAgain) {
            note(QStringLiteral("consent form: met again after the decline"));
            if (!backToQuoteUrl(job))
                settle(job, failure(FetchFailure::Consent, kAskedAgain));
        } else if (!r.ok || outcome.redirects > 0) { // failed, or led back to the quote page
            settle(job, r);
        } else { // answered in place: ask for the page again, cookies now held
            job.state = Job::State::Queued;
            job.askedAgain = true;
        }
        pump();
        return;
    }
    // False means the job was queued again elsewhere and must not be settled.
    if (!hopLearnt(job, outcome))
        return;
    if (r.failure == FetchFailure::Refused && r.status != 403) {
        // A data request waits once; a page as often as the pacing allows.
        const bool data = s.rules.pageFetching(job.url).isValid();
        const qint64 wait =
            s.pacing.slowDown(outcome.retryAfter, data && job.retries > 0 ? s.limits.maxRetries : job.retries);
        if (wait >= 0) {
            ++job.retries;
            note(QStringLiteral("the service asked to slow down: waiting %1 s").arg((wait + 999) / 1000));
            retryLater(job);
            job.timer->start(int(wait));
            if (&job == m_waiting && waitReport)
                waitReport(int((wait + 999) / 1000));
            pump();
            return;
        }
        if (const qint64 asked = s.pacing.askedTooLongMs(); asked > 0) {
            note(QStringLiteral("the service asked to wait %1 s: not waited").arg((asked + 999) / 1000));
            HttpResult refused = r;
            // Capped at a day: a Retry-After of 100000 s gives 86400.
            refused.askedWaitSeconds = int(std::min<qint64>((asked + 999) / 1000, 24 * 3600));
            settle(job, std::move(refused));
            return;
        }
    }
    if (r.ok && isConsentBody(job.page, s.rules)) {
        // Reached only with an ok answer; answeredFine() below is kept for real pages.
        consentMet(job, outcome.finalUrl, textOf(job.page));
        return;
    }
    if (r.ok)
        s.pacing.answeredFine();
    settle(job, r);
}

void QtHttpClient::retryLater(Job& job)
{
    job.state = Job::State::Waiting;
    // A fresh timer replaces any earlier one; the caller starts it with the wait.
    job.timer = std::make_unique<QTimer>();
    job.timer->setSingleShot(true);
    connect(job.timer.get(), &QTimer::timeout, this, [this, &job] {
        job.state = Job::State::Queued;
        if (&job == m_waiting && waitReport)
            waitReport(0);
        pump();
    });
}

void QtHttpClient::consentMet(Job& job, const QUrl& pageUrl, const QString& page)
{
    Service& s = *job.service;
    switch (s.pacing.consentMet(job.sentInRound, job.askedAgain)) {
    case FetchPacing::Consent::WaitForDecline: // sent again once the decline is in
        job.state = Job::State::Queued;
        return;
    case FetchPacing::Consent::AskAgain: // sent before the decline: again, with its cookie
        note(QStringLiteral("consent form: met by a request sent before the decline; asked again"));
        job.askedAgain = true;
        job.state = Job::State::Queued;
        pump();
        return;
    case FetchPacing::Consent::Fail:
        note(QStringLiteral("consent form: met again after the decline"));
        if (!backToQuoteUrl(job))
            settle(job, failure(FetchFailure::Consent, kAskedAgain));
        return;
    case FetchPacing::Consent::Decline:
        break;
    }
    // Decline it, and take the page the service leads back to as the
    // answer. The cookies it sets stay in the manager's jar.
    const auto decline = s.rules.declineConsent(page); // only met when the rules tell the form
    // An empty action posts back to the form's page; a relative one is resolved against it.
    const QUrl action = !decline ? QUrl()
                        : decline->action.isEmpty() ? pageUrl
                                                    : pageUrl.resolved(QUrl(decline->action));
    if (!decline || !(action.scheme() == QStringLiteral("http") || action.scheme() == QStringLiteral("https"))) {
        settle(job, failure(FetchFailure::Consent,
                            QStringLiteral("The quote service asked for cookie consent with a form that cannot be "
                                           "declined")));
        return;
    }
    // The form's page, not the quote URL, is the current point a target may be reached from.
    if (!s.rules.mayGo(action, job.url, pageUrl)) {
        settle(job, failure(FetchFailure::RedirectRefused,
                            QStringLiteral("The quote service's consent form would send the answer outside the "
                                           "quote service, to ") +
                            shownUrl(action)));
        return;
    }
    note(QStringLiteral("consent form: met, declined"));
    job.declining = true;
    s.pacing.declineSent();
    job.state = Job::State::Running;
    // The decline's form body travels with this transfer; its answer returns through finished()
    // while declining is set.
    job.transfer = transfer(job, action, decline->body, pageUrl);
}

void QtHttpClient::settle(Job& job, HttpResult result)
{
    // The result waits in the job until get() takes it, so pages fetched ahead settle without
    // anyone waiting.
    job.result = std::move(result);
    job.state = Job::State::Done;
    if (job.loop)
        job.loop->quit();
    pump();
}

void QtHttpClient::note(const QString& line) const
{
    if (trace)
        trace(line);
}

} // namespace larkspire
