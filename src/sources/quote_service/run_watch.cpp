/*
 * Counts, over one run, the fetches refused in a row, the pages that came and the pages read with
 * a quote. The page source calls fetched for each fetch and read for each page it reads; refusal
 * and unreadMessage build their text from these counters.
 */
#include "sources/quote_service/run_watch.h"

#include "net/page_transfer.h"

namespace larkspire {

bool RunWatch::fetched(const HttpResult& result)
{
    if (result.failure == FetchFailure::Refused) {
        m_lastRefusal = result.status;
        m_askedWait = result.askedWaitSeconds;
        // Example: refusals asking no wait return false, false, then true on the third; a refusal
        // with askedWaitSeconds above zero returns true at once.
        return ++m_refusedInARow >= 3 || m_askedWait > 0;
    }
    // Any answer that is not a refusal, even a failed one, ends the streak.
    m_refusedInARow = 0;
    if (result.ok)
        ++m_pagesCame;
    return false;
}

void RunWatch::read(bool quoteFound) { m_pagesRead += quoteFound ? 1 : 0; }

QString RunWatch::refusal() const
{
    if (m_askedWait > 0)
        return QStringLiteral("The quote service refuses requests (HTTP %1 %2) and asks to wait %3 s before the next")
            .arg(m_lastRefusal)
            .arg(httpStatusPhrase(m_lastRefusal))
            .arg(m_askedWait);
    return QStringLiteral("The quote service keeps refusing requests (HTTP %1 %2)")
        .arg(m_lastRefusal)
        .arg(httpStatusPhrase(m_lastRefusal));
}

std::optional<QString> RunWatch::unreadMessage() const
{
    // Example: 5 pages came, none read, gives the message; 2 pages, or any page read, gives
    // nothing.
    if (m_pagesCame < 3 || m_pagesRead > 0)
        return std::nullopt;
    return QStringLiteral("%1 pages came back from the quote service, but not one of them held a quote this program "
                          "can read: the service may have changed its pages. 'larkspire --check' shows where it "
                          "goes wrong.")
        .arg(m_pagesCame);
}

} // namespace larkspire
