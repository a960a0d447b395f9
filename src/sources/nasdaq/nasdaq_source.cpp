/*
 * Puts Nasdaq's quote API to work as a quote source. nasdaqRules sets the client's limits and
 * headers for the base host. take asks a symbol's /info and then its /summary, first in the kept
 * asset class and then in the other one when the first does not know the symbol. Each answer is
 * read as it arrives, and a refusal of either request sets m_givenUp, which stops take, ahead and
 * mayGive for the rest of the run and is told by refusal(). The class that gave data is kept for
 * later runs, and every request's result is logged in m_stages.
 */
#include "sources/nasdaq/nasdaq_source.h"

#include "net/body_inflater.h"
#include "net/page_transfer.h"
#include "sources/nasdaq/nasdaq_answer.h"

#include <QDateTime>

namespace larkspire {

namespace {

// The two asset classes; take asks one of them and then the other.
const QString kStocks = QStringLiteral("stocks");
const QString kEtf = QStringLiteral("etf");

// Key of the client's kept value that holds the symbol's asset class across runs; only "etf" is
// stored, and "stocks" is stored as an empty value.
QString keptClassKey(const QString& nasdaqSymbol) { return QStringLiteral("nasdaq.class.") + nasdaqSymbol; }

} // namespace

ServiceRules nasdaqRules(const QUrl& base)
{
    ServiceRules rules;
    const QString host = base.host();
    const int port = base.port(base.scheme() == QStringLiteral("http") ? 80 : 443);
    rules.serves = [host, port](const QUrl& url) {
        return url.host().compare(host, Qt::CaseInsensitive) == 0 &&
               url.port(url.scheme() == QStringLiteral("http") ? 80 : 443) == port;
    };
    HttpLimits limits;
    limits.totalMs = 12'000; // no answer within 12 s is a refusal
    limits.stallMs = 12'000;
    // 4 << 20 is 4,194,304 bytes, the largest body accepted.
    limits.maxBodyBytes = 4LL << 20;
    limits.maxRedirects = 3;
    // Two requests at once is exactly one symbol's /info and /summary pair.
    limits.maxInFlight = 2;
    limits.inFlightCeiling = 2;
    limits.maxRetries = 0; // a "slow down" ends it for the run; nothing is waited out
    rules.limits = limits;
    // As its web page's script asks: no Origin (it answers 404 to one), no
    // cookie or token of another company.
    rules.headers = [](const QByteArray& userAgent, const QByteArray& acceptLanguage) {
        return RequestHeaders{{"Connection", "keep-alive"},
                              {"User-Agent", userAgent},
                              {"Accept", "application/json, text/plain, */*"},
                              {"Accept-Encoding", kAcceptedEncodings},
                              {"Accept-Language", acceptLanguage}};
    };
    // The body of every answer is read, whatever the HTTP status, because readNasdaqAnswer decides
    // by the envelope's rCode.
    rules.answersInBody = true;
    return rules;
}

NasdaqSource::NasdaqSource(HttpClient& http, QUrl base) : m_http(http), m_base(std::move(base))
{
    m_http.serve(name(), nasdaqRules(m_base));
}

// Only symbols that nasdaqSymbol maps are served, so market suffixes, indices, currency pairs and
// coins are left to other sources.
bool NasdaqSource::serves(const QString& upperSymbol) const { return nasdaqSymbol(upperSymbol).has_value(); }

QString NasdaqSource::assetClassOf(const QString& nasdaqSymbol) const
{
    // Anything but a kept "etf" (no value, an empty one or any other text) gives "stocks".
    return m_http.keptValue(keptClassKey(nasdaqSymbol)) == kEtf ? kEtf : kStocks;
}

SymbolOutcome NasdaqSource::outcomeFor(const QString& upperSymbol) const
{
    SymbolOutcome outcome;
    outcome.symbol = upperSymbol;
    outcome.source = name();
    outcome.read = true; // its answers are read as they come
    return outcome;
}

SymbolOutcome NasdaqSource::refused(const QString& upperSymbol, const HttpResult& result, const QString& said)
{
    m_givenUp = true;
    m_refusal = said;
    SymbolOutcome outcome = outcomeFor(upperSymbol);
    outcome.fetch.status = result.status;
    // Unreachable is reported as it is; every other failure, a timeout or an HTTP 403 alike, is
    // reported as Refused.
    outcome.fetch.failure = result.failure == FetchFailure::Unreachable ? FetchFailure::Unreachable : FetchFailure::Refused;
    outcome.fetch.error = title() + QStringLiteral(" refused the request: ") + said;
    return outcome;
}

std::optional<SymbolOutcome> NasdaqSource::take(const QString& upperSymbol, const QStringList& next,
                                                const std::function<void(const QList<QUrl>&)>& nameAhead)
{
    (void)next;
    const auto symbol = nasdaqSymbol(upperSymbol);
    // A given-up source or a symbol that is not a US listing gives nothing, so the caller turns to
    // another source.
    if (m_givenUp || !symbol)
        return std::nullopt;
    const QString first = assetClassOf(*symbol);
    // The kept class comes first: with nothing kept the order is "stocks" then "etf", and with
    // "etf" kept it is "etf" then "stocks".
    for (const QString& assetClass : {first, first == kStocks ? kEtf : kStocks}) {
        const QUrl infoUrl = nasdaqInfoUrl(m_base, *symbol, assetClass);
        const QUrl summaryUrl = nasdaqSummaryUrl(m_base, *symbol, assetClass);
        // Both addresses are named before either is asked, so the pair can travel within the two
        // requests allowed at once.
        nameAhead({infoUrl, summaryUrl});
        // Each answer is read as it comes: the first refusal ends it.
        NasdaqAnswer answers[2];
        HttpResult results[2];
        const QUrl urls[2] = {infoUrl, summaryUrl};
        for (int k = 0; k < 2; ++k) {
            results[k] = m_http.get(urls[k]);
            const HttpResult& r = results[k];
            if (r.failure == FetchFailure::Cancelled) { // a close or Escape: no refusal of its own
                SymbolOutcome outcome = outcomeFor(upperSymbol);
                outcome.fetch = r;
                return outcome;
            }
            // A transport failure counts as a refusal: a timeout is told as the 12 s limit, and
            // anything else by the client's own error text.
            if (!r.ok) {
                answers[k].kind = NasdaqAnswer::Kind::Refused;
                answers[k].said = r.failure == FetchFailure::TimedOut ? QStringLiteral("no answer within 12 s")
                                                                      : r.error;
            } else {
                answers[k] = readNasdaqAnswer(r.status, r.body);
                // The body goes back to the client once it is read; r is results[k] itself, so
                // only its status and failure are used after this.
                m_http.recycle(std::move(results[k].body));
            }
            m_stages << QStringLiteral("GET ") + shownUrl(urls[k]) + QStringLiteral(": ") +
                            (r.ok ? QStringLiteral("HTTP %1, ").arg(r.status) : QString()) + answers[k].said;
            // A refusal of either request ends this symbol and every later one for the run.
            if (answers[k].kind == NasdaqAnswer::Kind::Refused) {
                m_http.fetchAhead({});
                return refused(upperSymbol, r, answers[k].said);
            }
            if (k == 0 && answers[0].kind != NasdaqAnswer::Kind::Data)
                break; // no quote in this class: its summary is not waited for
        }
        // An Unknown /info answer tries the other asset class; if both classes answer Unknown, the
        // loop ends at the final return.
        if (answers[0].kind == NasdaqAnswer::Kind::Unknown)
            continue; // the other asset class
        // An answer of kind Other gives up only this symbol: the other class is not tried, and the
        // source is not given up.
        if (answers[0].kind != NasdaqAnswer::Kind::Data)
            return std::nullopt;
        const bool etf = assetClass == kEtf;
        // Keeps "etf" or clears the key, so the next run asks first in the class that answered.
        m_http.keepValue(keptClassKey(*symbol), etf ? kEtf : QString());
        SymbolOutcome outcome = outcomeFor(upperSymbol);
        outcome.fetch.ok = true;
        outcome.fetch.status = results[0].status;
        // The summary is used only when it came as Data; an Unknown or Other summary gives an
        // empty object and the quote is made from /info alone.
        outcome.quote = nasdaqQuote(upperSymbol, answers[0].data,
                                    answers[1].kind == NasdaqAnswer::Kind::Data ? answers[1].data : QJsonObject(),
                                    etf, m_formats);
        outcome.quote.source = outcome.source;
        outcome.quote.retrieved = QDateTime::currentSecsSinceEpoch();
        return outcome;
    }
    return std::nullopt; // it does not know the symbol as a stock or an ETF
}

QList<QUrl> NasdaqSource::ahead(const AheadAsk& ask) const
{
    // Only once the quote service has given up: then every symbol it serves comes here.
    QList<QUrl> urls;
    if (m_givenUp || !ask.earlierGivenUp)
        return urls;
    // Pairs are added while another pair still fits in max(room, 2): with room 5 two pairs (4
    // addresses) fit, and with room 0 one pair still does. Symbols that nasdaqSymbol rejects take
    // no room.
    for (qsizetype k = 0; k < ask.next.size() && urls.size() + 2 <= std::max(ask.room, 2); ++k)
        if (const auto symbol = nasdaqSymbol(ask.next[k])) {
            const QString assetClass = assetClassOf(*symbol);
            urls << nasdaqInfoUrl(m_base, *symbol, assetClass) << nasdaqSummaryUrl(m_base, *symbol, assetClass);
        }
    return urls;
}

std::optional<QString> NasdaqSource::refusal() const
{
    if (!m_givenUp)
        return std::nullopt;
    // For example "Nasdaq's quote API refuses requests (HTTP 403 Forbidden)".
    return title() + QStringLiteral(" refuses requests (") + m_refusal + QLatin1Char(')');
}

} // namespace larkspire
