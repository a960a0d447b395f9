/*
 * For each symbol, walks the sources built from the choice in order and decides whose result
 * stands and whether the run must stop. fetch asks each serving source that has not given up
 * through take, handing it a callback that merges the source's first addresses with what aheadOf
 * gathers from every source and passes them to the client. A streak counter and the sources'
 * given-up states set stop on each outcome. read is kept apart from fetch so a caller can read an
 * outcome after placing it, and the message methods sum up the run at its end.
 */
#include "retrieval/quote_run.h"

#include "sources/nasdaq/nasdaq_source.h"
#include "sources/quote_service/quote_list.h"
#include "sources/quote_service/quote_list_source.h"
#include "sources/quote_service/quote_page_source.h"
#include "symbols/symbol_rules.h"

#include <algorithm>

namespace larkspire {

QuoteRun::QuoteRun(HttpClient& http, QString quoteHost, SourceChoice choice, QUrl nasdaq) : m_http(http)
{
    m_http.newRun();
    // One line a source, in the order chosen.
    for (const QString& name : choice.names) {
        // Names other than these three are skipped, as is "nasdaq" when its address is invalid.
        // The order of choice.names becomes the walk's order.
        if (name == QStringLiteral("list")) {
            auto made = std::make_unique<QuoteListSource>(m_http, quoteHost);
            m_list = made.get();
            m_sources.push_back(std::move(made));
        } else if (name == QStringLiteral("page")) {
            // The list's crumb waits for the cookie a page brings.
            m_sources.push_back(std::make_unique<QuotePageSource>(m_http, quoteHost, [this](const HttpResult& page) {
                // Checked when a page comes, not when the source is built, so "page" named before
                // "list" still reaches it; with no "list" in the choice, pages go to no one.
                if (m_list)
                    m_list->pageCame(page);
            }));
        } else if (name == QStringLiteral("nasdaq") && nasdaq.isValid()) {
            m_sources.push_back(std::make_unique<NasdaqSource>(m_http, nasdaq));
        }
    }
}

QuoteRun::~QuoteRun() = default;

// Linear search in walk order; nullptr when the choice left that source out, as with "nasdaq"
// given no valid address.
const QuoteSource* QuoteRun::source(const QString& name) const
{
    for (const auto& s : m_sources)
        if (s->name() == name)
            return s.get();
    return nullptr;
}

int QuoteRun::lookahead() const
{
    // For example, an ahead limit of 2 gives 8 symbols; with the list source present, the count is
    // raised to at least kListsAtOnce + 1 groups of kListGroupSize symbols.
    const int pages = 4 * m_http.aheadLimit();
    return source(QStringLiteral("list")) ? std::max<int>(pages, (QuoteListSource::kListsAtOnce + 1) * kListGroupSize)
                                          : pages;
}

QList<QUrl> QuoteRun::aheadOf(const QList<QUrl>& first, const QStringList& nextUpper) const
{
    // The addresses passed first keep their place at the front; each source's addresses are
    // appended after them, skipping duplicates.
    QList<QUrl> urls = first;
    bool settled = true;
    bool givenUp = true;
    // Source k hears only of the sources before it: earlierMayGive searches 0..k-1, and the two
    // flags are updated after its call. For k = 0 the search range is empty and both flags are
    // still true.
    for (size_t k = 0; k < m_sources.size(); ++k) {
        AheadAsk ask{nextUpper,
                     [&, k](const QString& symbol) {
                         return std::any_of(m_sources.begin(), m_sources.begin() + qsizetype(k),
                                            [&](const auto& s) { return s->mayGive(symbol); });
                     },
                     settled, givenUp, m_http.aheadLimit()};
        for (const QUrl& url : m_sources[k]->ahead(ask))
            if (!urls.contains(url))
                urls << url;
        settled = settled && m_sources[k]->settled();
        givenUp = givenUp && m_sources[k]->givenUp();
    }
    return urls;
}

// Also true when the walk is empty, so fetch then sets stop on the notAsked outcome it returns.
bool QuoteRun::everyGivenUp() const
{
    return std::all_of(m_sources.begin(), m_sources.end(), [](const auto& s) { return s->givenUp(); });
}

SymbolOutcome QuoteRun::notAsked(const QString& upperSymbol) const
{
    SymbolOutcome outcome;
    outcome.symbol = upperSymbol;
    outcome.notAsked = true;
    for (const auto& s : m_sources)
        if (const auto why = s->refusal(); why && outcome.fetch.error.isEmpty()) {
            outcome.fetch.failure = FetchFailure::Refused;
            outcome.fetch.error = *why + QStringLiteral("; not asked again this run");
        }
    if (outcome.fetch.error.isEmpty()) {
        outcome.fetch.failure = FetchFailure::NotFound;
        outcome.fetch.error = QStringLiteral("no source of this run gives this symbol");
    }
    return outcome;
}

SymbolOutcome QuoteRun::fetch(const QString& symbol, const QStringList& next)
{
    // The symbol and the look-ahead go through the same upper-casing and symbolToSend, so every
    // source compares one spelling; look-ahead entries that could not be fetched are dropped.
    const QString upper = symbolToSend(symbol.toUpper());
    QStringList nextUpper;
    for (const QString& s : next)
        if (isFetchable(s) && !cannotBeASymbol(s))
            nextUpper << symbolToSend(s.toUpper());
    const auto nameAhead = [&](const QList<QUrl>& first) { m_http.fetchAhead(aheadOf(first, nextUpper)); };
    std::optional<SymbolOutcome> refused; // the first source's refusal, kept when no later one gives it
    QStringList refusedBy;
    for (const auto& source : m_sources) {
        if (!source->serves(upper))
            continue;
        // A given-up source is not asked, but when it has a refusal to tell, its name still joins
        // refusedBy.
        if (source->givenUp()) {
            if (source->refusal())
                refusedBy << source->name();
            continue;
        }
        auto given = source->take(upper, nextUpper, nameAhead);
        // An empty optional means the source does not give this symbol; it is not counted as
        // refusing.
        if (!given)
            continue;
        // A page or an answer that came is the source's word; so is a
        // failure that is no refusal, unless an earlier source refused.
        // A request ended from outside (a close, Escape) asks no one else.
        const bool cancelled = given->fetch.failure == FetchFailure::Cancelled;
        // For example, the list refuses (passesOn is true), so its outcome is kept and its name
        // recorded; the page then answers "unknown", which would stand on its own, but with a
        // refusal already kept it passes on too. If Nasdaq then fetches the quote, Nasdaq's
        // outcome returns; otherwise the list's refusal does.
        if (given->fetched() || cancelled || (!refused && !passesOn(given->fetch))) {
            given->refusedBy = refusedBy;
            // Checked after take, so a give-up caused by this very request already counts.
            given->stop = everyGivenUp() || unreachedAgain(*given);
            return std::move(*given);
        }
        refusedBy << source->name();
        if (!refused)
            refused = std::move(given);
    }
    SymbolOutcome outcome = refused ? std::move(*refused) : notAsked(upper);
    outcome.refusedBy = refusedBy;
    outcome.stop = everyGivenUp() || unreachedAgain(outcome);
    return outcome;
}

// A notAsked outcome neither counts nor resets the streak. Any outcome that reached someone resets
// it to zero. For example, unreached, unreached, notAsked, unreached stops at the fourth symbol,
// while unreached, answered, unreached leaves the count at 1.
bool QuoteRun::unreachedAgain(const SymbolOutcome& outcome)
{
    // A network that is down is one failure, not one for every symbol.
    if (outcome.notAsked)
        return false;
    if (!reachedNoOne(outcome.fetch)) {
        m_unreachedInARow = 0;
        return false;
    }
    if (++m_unreachedInARow < kUnreachedSymbols)
        return false;
    // The last symbol's error is kept; refusalMessage quotes it.
    m_unreachable = outcome.fetch.error;
    return true;
}

void QuoteRun::read(SymbolOutcome& outcome)
{
    // read is set even with no reader, so a second call does nothing. An outcome whose quote was
    // made during take comes with read set and is skipped.
    if (!outcome.read && outcome.reader)
        outcome.reader->read(outcome);
    outcome.read = true;
}

SymbolOutcome QuoteRun::next(const QString& symbol, const QStringList& next)
{
    SymbolOutcome outcome = fetch(symbol, next);
    read(outcome);
    return outcome;
}

QString QuoteRun::refusalMessage() const
{
    // Being unreachable takes precedence over any source's refusal text.
    if (unreachable())
        return QStringLiteral("The quote service cannot be reached (%1): %2 symbols in a row got no answer, so the run "
                              "stops here. Check the network connection and the proxy settings (http_proxy, "
                              "https_proxy); 'larkspire --check' shows where it fails.")
            .arg(m_unreachable)
            .arg(kUnreachedSymbols);
    // Every source's refusal, in walk order, joined with "; "; with none, a generic line stands
    // in.
    QStringList why;
    for (const auto& s : m_sources)
        if (const auto refusal = s->refusal())
            why << *refusal;
    if (why.isEmpty())
        why << QStringLiteral("No source of quotes answers");
    return why.join(QStringLiteral("; ")) + QStringLiteral("; the run stops here. Try again later.");
}

std::optional<QString> QuoteRun::givenUpMessage() const
{
    // Nothing is said when every source gave up; refusalMessage tells that case.
    if (everyGivenUp())
        return std::nullopt;
    // Takes the first source with a refusal and names the first later source still going. For
    // example, with the list refusing, the page given up and Nasdaq going, the message names
    // Nasdaq's title. A refusal with no live source after it is passed over for the next one.
    for (size_t k = 0; k < m_sources.size(); ++k) {
        const auto refusal = m_sources[k]->refusal();
        if (!refusal)
            continue;
        for (size_t j = k + 1; j < m_sources.size(); ++j)
            if (!m_sources[j]->givenUp())
                return *refusal + QStringLiteral("; its symbols were asked of ") + m_sources[j]->title() +
                       QLatin1Char('.');
    }
    return std::nullopt;
}

std::optional<QString> QuoteRun::unreadMessage() const
{
    // The first source with such a message is the only one reported.
    for (const auto& s : m_sources)
        if (auto message = s->unreadMessage())
            return message;
    return std::nullopt;
}

} // namespace larkspire
