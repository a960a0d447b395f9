/*
 * Fetches each symbol's quote page through the shared HTTP client and reads it into a Quote only
 * when the walk calls read. take feeds every answer first to the RunWatch and then to the pageCame
 * callback. ahead names pages for coming symbols, and once the watch says stop, m_givenUp turns
 * off mayGive, ahead and refusal.
 */
#include "sources/quote_service/quote_page_source.h"

#include "quotes/quote_page.h"
#include "quotes/quote_url.h"

#include <QDateTime>

namespace larkspire {

QuotePageSource::QuotePageSource(HttpClient& http, QString quoteHost, std::function<void(const HttpResult&)> pageCame)
    : m_http(http), m_host(std::move(quoteHost)), m_pageCame(std::move(pageCame))
{
}

QUrl QuotePageSource::urlOf(const QString& symbol) const
{
    auto at = m_urls.find(symbol);
    // Addresses are built once per symbol and cached in the mutable hash, so const ahead() can
    // fill it as well.
    if (at == m_urls.end())
        at = m_urls.insert(symbol, quoteUrl(m_host, symbol));
    return *at;
}

std::optional<SymbolOutcome> QuotePageSource::take(const QString& upperSymbol, const QStringList& next,
                                                   const std::function<void(const QList<QUrl>&)>& nameAhead)
{
    (void)next;
    // m_asking holds the page only while get() runs, so an ahead() during that call counts it
    // against its room.
    m_asking = urlOf(upperSymbol);
    nameAhead({m_asking});
    SymbolOutcome outcome;
    outcome.symbol = upperSymbol;
    outcome.source = name();
    outcome.reader = this;
    outcome.fetch = m_http.get(m_asking);
    m_asking = QUrl();
    // Refused or not, every fetch reaches the watch; three refusals in a row, or one asking to
    // wait, give this source up.
    m_givenUp = m_watch.fetched(outcome.fetch);
    if (m_pageCame)
        m_pageCame(outcome.fetch);
    return outcome;
}

QList<QUrl> QuotePageSource::ahead(const AheadAsk& ask) const
{
    // Pages only for symbols no source before them may still give, and
    // none while a source's first answer is awaited.
    QList<QUrl> urls;
    if (m_givenUp || !ask.earlierSettled)
        return urls;
    // Example: room 4 with a page in flight leaves 3 addresses to name.
    const int room = ask.room - (m_asking.isValid() ? 1 : 0);
    for (qsizetype k = 0; k < ask.next.size() && urls.size() < room; ++k)
        if (!ask.earlierMayGive(ask.next[k]))
            urls << urlOf(ask.next[k]);
    return urls;
}

void QuotePageSource::read(SymbolOutcome& outcome)
{
    // A second read of the same outcome does nothing.
    if (outcome.read)
        return;
    outcome.read = true;
    // A page held nowhere else is cleaned where it stands.
    QuotePage cleaned(CleanQuotePage(std::exchange(outcome.fetch.body, QString())));
    outcome.quote = readQuote(cleaned, outcome.symbol, m_formats);
    outcome.quote.source = outcome.source;
    // The cleaned text is handed back to the client for reuse.
    m_http.recycle(cleaned.takeText());
    // Only a fetched page is stamped and counted toward the watch's unread message.
    if (outcome.fetched()) {
        outcome.quote.retrieved = QDateTime::currentSecsSinceEpoch();
        m_watch.read(outcome.quote.found);
    }
}

std::optional<QString> QuotePageSource::refusal() const
{
    if (!m_givenUp)
        return std::nullopt;
    return m_watch.refusal();
}

} // namespace larkspire
