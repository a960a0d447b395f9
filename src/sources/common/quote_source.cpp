/*
 * Holds the shared tests on a fetch result: whether a quote holds any figure, whether a failure
 * sends the symbol on, and whether nothing was reached at all.
 */
#include "sources/common/quote_source.h"

#include <algorithm>

namespace larkspire {

bool SymbolOutcome::holdsAQuote() const
{
    return quote.found && std::any_of(quote.figures.begin(), quote.figures.end(),
                                      [](const QuoteFigure& f) { return f.text.has_value(); });
}

bool passesOn(const HttpResult& fetch)
{
    if (fetch.ok)
        return false;
    switch (fetch.failure) {
    case FetchFailure::Refused:
    case FetchFailure::Consent:
    case FetchFailure::Unreachable:
        return true;
    default:
        break;
    }
    // A connection reset or closed before any answer reached no one.
    return fetch.status == 0 && fetch.failure == FetchFailure::Damaged;
}

bool reachedNoOne(const HttpResult& fetch)
{
    if (fetch.ok)
        return false;
    // Unlike passesOn, this counts a TimedOut with status 0, so a stalled request is not passed on
    // yet still adds to the run's unreached streak.
    return fetch.failure == FetchFailure::Unreachable ||
           (fetch.status == 0 && (fetch.failure == FetchFailure::Damaged || fetch.failure == FetchFailure::TimedOut));
}

} // namespace larkspire
