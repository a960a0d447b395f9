/*
 * Fetches quotes in batches from the service's quote list. formGroup gathers up to kListGroupSize
 * symbols into one request that carries a crumb, answered() reads the answer into m_quotes, and
 * take hands each symbol its outcome from there. A crumb is asked of getcrumb only once a page of
 * the run has come (pageCame) or the client already holds the service's cookie, and it is kept for
 * later runs. m_asked, m_pending and m_quotes keep a symbol from being asked twice, and mayGive
 * reads them. Two failures, a crumb refused twice, a slow-down or a getcrumb 404 give the list up
 * for the run, and query2 replaces query1 when query1 cannot be reached.
 */
#include "sources/quote_service/quote_list_source.h"

#include "sources/quote_service/quote_list.h"
#include "quotes/quote_url.h"

#include <QDateTime>

#include <algorithm>

namespace larkspire {

namespace {

// Kept value holding the day, as yyyyMMdd, on which getcrumb answered HTTP 404; it is cleared
// whenever a crumb is fetched.
const QString kAbsentKey = QStringLiteral("list.absent");

// The list's address as --check shows it: the crumb's value left out.
QUrl withoutCrumb(const QUrl& url)
{
    QByteArray text = url.toEncoded();
    const qsizetype at = text.indexOf("&crumb=");
    // The search for the next '&' starts past the match, so "...&crumb=AbC&formatted=false"
    // becomes "...&crumb=...&formatted=false"; a crumb that comes last is cut to the end of the
    // text.
    if (at >= 0) {
        const qsizetype end = text.indexOf('&', at + 1);
        text.replace(at, (end < 0 ? text.size() : end) - at, "&crumb=...");
    }
    return QUrl::fromEncoded(text);
}

} // namespace

QuoteListSource::QuoteListSource(HttpClient& http, QString quoteHost)
    : m_http(http), m_quoteHost(std::move(quoteHost)), m_host(quoteListHost(m_quoteHost, 1)),
      m_crumb(http.keptToken())
{
    // A crumb kept from an earlier run is used at once, without asking getcrumb.
    if (!m_crumb.value.isEmpty())
        m_report.crumb = Crumb::Kept;
    // A service found without its quote list this week is not asked for it.
    const QDate absent = QDate::fromString(http.keptValue(kAbsentKey), QStringLiteral("yyyyMMdd"));
    // A day recorded on the 1st keeps the list unasked through the 7th, and it is asked again on
    // the 8th. A future or unreadable date leaves the list asked.
    if (absent.isValid() && absent.daysTo(QDate::currentDate()) >= 0 && absent.daysTo(QDate::currentDate()) < 7) {
        m_givenUp = true;
        m_report.givenUp = true;
        m_report.error = QStringLiteral("the service had no quote list on ") + absent.toString(Qt::ISODate) +
                         QStringLiteral("; it is asked again a week after");
    }
}

QString QuoteListSource::scheme() const
{
    // The scheme of the run's pages wins once a page has come, then that of the kept crumb's
    // address, and otherwise https.
    if (!m_pageScheme.isEmpty())
        return m_pageScheme;
    return m_crumb.at.isValid() ? m_crumb.at.scheme() : QStringLiteral("https");
}

std::optional<SymbolOutcome> QuoteListSource::take(const QString& upperSymbol, const QStringList& next,
                                                   const std::function<void(const QList<QUrl>&)>& nameAhead)
{
    // The outcome of a quote the list already gave, or nothing; its status is 200 because the list
    // answered.
    const auto given = [&]() -> std::optional<SymbolOutcome> {
        const auto quote = m_quotes.constFind(upperSymbol);
        if (quote == m_quotes.cend())
            return std::nullopt;
        SymbolOutcome outcome;
        outcome.symbol = upperSymbol;
        outcome.fetch.ok = true;
        outcome.fetch.status = 200;
        outcome.quote = *quote;
        outcome.quote.source = outcome.source = name();
        outcome.read = true;
        return outcome;
    };
    if (auto outcome = given()) {
        // Meanwhile the next groups, and the pages of symbols the list left out.
        if (m_answered && !m_givenUp)
            while (m_pending.size() < size_t(kListsAtOnce) && formGroup(next)) {
            }
        if (m_answered || m_givenUp)
            nameAhead({});
        return outcome;
    }
    // Twice at most: once more at query2 when query1 cannot be reached.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (auto outcome = given())
            return outcome;
        // When the symbol may not be given or no crumb can be had, cancelled() returns nothing
        // unless the run was cancelled, so the caller moves on.
        if (!mayGive(upperSymbol) || !haveCrumb())
            return cancelled(upperSymbol);
        auto group = std::find_if(m_pending.begin(), m_pending.end(),
                                  [&](const Group& g) { return g.symbols.contains(upperSymbol); });
        // With mayGive passed, a symbol that is in no pending group was never asked, so a new
        // group is formed with it first and then the symbols of next.
        if (group == m_pending.end()) {
            formGroup(QStringList{upperSymbol} + next);
            group = std::prev(m_pending.end());
        }
        // A copy, because the group is erased from m_pending below.
        const Group asked = *group;
        nameAhead({asked.url});
        const HttpResult result = m_http.get(asked.url);
        if (result.failure == FetchFailure::Cancelled) { // a close or Escape: nothing more is asked
            m_cancelled = true;
            return cancelled(upperSymbol);
        }
        // The group leaves m_pending by its URL, whatever the answer was.
        const auto done = std::find_if(m_pending.begin(), m_pending.end(),
                                       [&](const Group& g) { return g.url == asked.url; });
        if (done != m_pending.end())
            m_pending.erase(done);
        const QString firstHost = quoteListHost(m_quoteHost, 1);
        // Only a move from query1 to query2 is tried, and only when the two differ. An address or
        // single-label host gives the same host both times, so it is not retried. Unmarking the
        // symbols lets the next attempt build a fresh group at query2.
        if (result.failure == FetchFailure::Unreachable && m_host == firstHost && quoteListHost(m_quoteHost, 2) != m_host) {
            // query1 cannot be reached: query2 from now on.
            m_host = quoteListHost(m_quoteHost, 2);
            for (const QString& symbol : asked.symbols)
                m_asked.remove(symbol);
            continue;
        }
        answered(asked, result);
        break;
    }
    // Once the list has answered, the groups of the symbols in sight are
    // asked together while this one's rows are made.
    if (m_answered && !m_givenUp)
        while (m_pending.size() < size_t(kListsAtOnce) && formGroup(next)) {
        }
    if (!m_pending.empty())
        nameAhead({});
    // Nothing when the list left this symbol out or the request failed.
    return given();
}

std::optional<SymbolOutcome> QuoteListSource::cancelled(const QString& upperSymbol) const
{
    if (!m_cancelled)
        return std::nullopt;
    SymbolOutcome outcome;
    outcome.symbol = upperSymbol;
    outcome.source = name();
    outcome.read = true;
    outcome.fetch.failure = FetchFailure::Cancelled;
    outcome.fetch.error = QStringLiteral("Operation cancelled");
    return outcome;
}

bool QuoteListSource::haveCrumb()
{
    if (!m_crumb.value.isEmpty())
        return true;
    const QUrl url = crumbUrl(scheme(), m_host);
    // The crumb is handed to a visitor holding the service's cookie: a page
    // of the run brings it, or an earlier run kept it.
    if (m_needPage || (!m_pageCame && !m_http.holdsCookiesFor(url)))
        return false;
    // The second pass happens only after a move from query1 to query2.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QUrl at = crumbUrl(scheme(), m_host);
        m_http.fetchAhead({at});
        HttpResult result = m_http.get(at);
        if (result.failure == FetchFailure::Cancelled) {
            m_cancelled = true;
            return false;
        }
        const QString text = result.body.trimmed();
        m_http.recycle(std::move(result.body));
        // A usable crumb is stored and kept for later runs, and a recorded absent day is cleared.
        if (result.ok && isUsableCrumb(text)) {
            m_crumb = KeptToken{text, at};
            m_http.keepToken(m_crumb);
            m_http.keepValue(kAbsentKey, QString());
            m_report.crumb = Crumb::Fetched;
            return true;
        }
        if (result.failure == FetchFailure::Unreachable && m_host == quoteListHost(m_quoteHost, 1) &&
            quoteListHost(m_quoteHost, 2) != m_host) {
            m_host = quoteListHost(m_quoteHost, 2);
            continue;
        }
        m_report.status = result.status;
        if (result.status == 401) { // "Invalid Cookie": one page for a fresh one, then once more
            m_report.crumb = Crumb::Refused;
            // The first 401 waits for a fresh page: m_needPage blocks getcrumb until pageCame
            // clears it. The second 401 gives the list up.
            if (std::exchange(m_refusedOnce, true))
                giveUp(QStringLiteral("the crumb was refused twice"));
            else
                m_needPage = true;
        } else if (result.failure == FetchFailure::Refused) {
            giveUp(QStringLiteral("the service asked to slow down"));
        } else if (result.status == 404 && !m_pageScheme.isEmpty()) {
            // Asked as the run's pages come: the service has no quote list.
            // The next runs go to the pages at once for a week.
            m_http.keepValue(kAbsentKey, QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
            giveUp(QStringLiteral("the service has no quote list (getcrumb answers HTTP 404)"));
        } else if (result.failure == FetchFailure::TimedOut && !m_pageScheme.isEmpty()) {
            giveUp(result.error); // asked as the run's pages come: its limit is paid once a run
        } else {
            // Counted as a failure; the second one gives the list up.
            failed(result.ok ? QStringLiteral("getcrumb did not answer with a crumb") : result.error);
        }
        return false;
    }
    return false;
}

bool QuoteListSource::formGroup(const QStringList& symbols)
{
    Group group;
    for (const QString& symbol : symbols) {
        if (group.symbols.size() >= kListGroupSize)
            break;
        // Empty symbols, symbols already asked or given, and repeats are left out; at most
        // kListGroupSize symbols are taken.
        if (!symbol.isEmpty() && !m_asked.contains(symbol) && !m_quotes.contains(symbol) &&
            !group.symbols.contains(symbol))
            group.symbols << symbol;
    }
    if (group.symbols.isEmpty())
        return false;
    // Marking the symbols keeps a later group from taking them again.
    for (const QString& symbol : group.symbols)
        m_asked.insert(symbol);
    // The URL carries the crumb held now.
    group.url = quoteListUrl(scheme(), m_host, group.symbols, m_crumb.value);
    m_pending.push_back(std::move(group));
    return true;
}

void QuoteListSource::answered(const Group& group, const HttpResult& result)
{
    m_report.asked = withoutCrumb(group.url);
    m_report.status = result.status;
    m_report.error.clear();
    if (result.ok) {
        // An answer over kMaxListAnswerBytes is not read and counts as a failure.
        const auto quotes = result.body.size() <= kMaxListAnswerBytes
                                ? readQuoteList(result.body, group.symbols, m_formats)
                                : std::nullopt;
        m_http.recycle(result.body);
        if (!quotes)
            return failed(QStringLiteral("the answer is not the quote list's"));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // Every quote of one answer gets the same retrieval time.
        for (auto quote = quotes->cbegin(); quote != quotes->cend(); ++quote) {
            m_quotes.insert(quote.key(), quote.value());
            m_quotes[quote.key()].retrieved = now;
        }
        // From now on take forms and names the next groups ahead.
        m_answered = true;
        return;
    }
    if (result.status == 401) { // "Invalid Crumb": a fresh cookie and crumb once
        // This group's symbols are unmarked so that they are asked again with the next crumb, and
        // the kept crumb is emptied for later runs too.
        for (const QString& symbol : group.symbols)
            m_asked.remove(symbol);
        m_pending.clear();
        m_crumb = KeptToken();
        m_http.keepToken(m_crumb);
        m_report.crumb = Crumb::Refused;
        if (std::exchange(m_refusedOnce, true))
            giveUp(QStringLiteral("the crumb was refused twice"));
        else
            m_needPage = true;
        return;
    }
    if (result.failure == FetchFailure::Refused)
        return giveUp(QStringLiteral("the service asked to slow down"));
    if (result.failure == FetchFailure::TimedOut && !m_pageScheme.isEmpty())
        return giveUp(result.error); // asked as the run's pages come: its limit is paid once a run
    failed(result.error);
}

void QuoteListSource::failed(const QString& why)
{
    m_report.error = why;
    // The second failure of the run gives the list up.
    if (++m_failures >= 2)
        giveUp(why);
}

void QuoteListSource::giveUp(const QString& why)
{
    m_report.error = why;
    m_report.givenUp = true;
    m_givenUp = true;
    // Clearing the pending groups leaves ahead nothing to name.
    m_pending.clear();
}

QList<QUrl> QuoteListSource::ahead(const AheadAsk& ask) const
{
    (void)ask;
    QList<QUrl> urls;
    // The URLs of the pending groups, whatever is asked.
    for (const Group& group : m_pending)
        urls << group.url;
    return urls;
}

bool QuoteListSource::mayGive(const QString& upperSymbol) const
{
    // A quote already held is given even after the list gave up; otherwise a symbol may be given
    // only if it was never asked or its group is still pending.
    if (m_quotes.contains(upperSymbol))
        return true;
    if (m_givenUp)
        return false;
    return !m_asked.contains(upperSymbol) || std::any_of(m_pending.begin(), m_pending.end(), [&](const Group& g) {
               return g.symbols.contains(upperSymbol);
           });
}

void QuoteListSource::pageCame(const HttpResult& page)
{
    // A page without an answer leaves the crumb unasked; one with an answer allows getcrumb again
    // and sets the scheme used for later addresses.
    if (page.status == 0) // no answer: no cookie either
        return;
    m_pageCame = true;
    m_needPage = false;
    if (page.url.isValid())
        m_pageScheme = page.url.scheme();
}

} // namespace larkspire
