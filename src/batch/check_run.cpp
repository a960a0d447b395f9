/*
 * Runs one symbol through every stage a run would use and reports each stage as a line on the
 * output, ending with a verdict whose exit status it returns. runCheck picks the symbol (the one
 * given, else the stored list's first fetchable one, else AAPL) and turns on the HTTP client's
 * trace. It fetches and reads the page, then hands the same page result to checkList and
 * checkNasdaq, and clears the trace before the verdict. checkVerdict sorts the page's result into
 * a verdict and sayVerdict prints it, unless Nasdaq gave the quote, which makes the run a success.
 */
#include "batch/check_run.h"

#include "batch/output_file.h"
#include "core/settings_store.h"
#include "core/stored_values.h"
#include "net/page_transfer.h"
#include "net/tls_hello.h"
#include "retrieval/quote_run.h"
#include "sources/nasdaq/nasdaq_source.h"
#include "sources/quote_service/quote_list_source.h"
#include "symbols/symbol_rules.h"

#include <QElapsedTimer>

namespace larkspire {

namespace {

// Maps a page layout to the label on the "layout:" line; NotAQuotePage breaks out of the switch so
// that it, and any value outside the enum, gets the closing label.
QString layoutName(QuoteLayout layout)
{
    switch (layout) {
    case QuoteLayout::Summary2018: return QStringLiteral("2018");
    case QuoteLayout::EmbeddedStore: return QStringLiteral("2019-2022");
    case QuoteLayout::NoFigures: return QStringLiteral("2023-24 HTML-only");
    case QuoteLayout::FetchedData: return QStringLiteral("today's (since late 2024)");
    case QuoteLayout::NotAQuotePage: break;
    }
    return QStringLiteral("not a quote page");
}

// The symbol asked for: the one given, else the first of the stored list a
// run would fetch, else AAPL.
QString symbolToCheck(const CommandLine& cl, const BatchServices& services)
{
    // A symbol given on the command line was already held to the run's symbol rules by
    // parseCommandLine, so it is used as it stands.
    if (!cl.symbols.isEmpty())
        return cl.symbols.first();
    // A Failure while reading the stored list is swallowed, so the check still runs, on AAPL.
    try {
        const QString stored = readStoredSymbols(SettingsStore(services.settingsFolder));
        // Entries that isFetchable rejects are skipped, so the check uses the first symbol a run
        // would actually send.
        for (const QString& s : splitStoredSymbols(stored))
            if (isFetchable(s))
                return s;
    } catch (const Failure&) {
    }
    return QStringLiteral("AAPL");
}

// Every report line shows an absent value as "missing" instead of an empty text.
QString found(const std::optional<QString>& value) { return value ? *value : QStringLiteral("missing"); }

// The quote list for the same symbol, after its page: the address asked
// (the crumb's value left out), the crumb, the answer, and which way a run
// would take. The verdict stays the page's.
void checkList(const QString& symbol, const HttpResult& page, const BatchServices& services)
{
    FILE* out = services.out;
    // When the source choice leaves out the list, the line names the choice: "pages" for Pages,
    // otherwise the chosen source names joined by commas.
    if (!services.source.asks(QStringLiteral("list"))) {
        say(out, QStringLiteral("quote list: not asked (source: ") +
                     (services.source == SourceChoice::Pages ? QStringLiteral("pages")
                                                             : services.source.names.join(QLatin1Char(','))) +
                     QLatin1Char(')'));
        return;
    }
    QuoteListSource list(*services.http, services.quoteHost);
    // The list source is told about the page already fetched before it is asked to take the
    // symbol.
    list.pageCame(page);
    // The callback passes the addresses that take wants first to the client's fetchAhead; an empty
    // fetchAhead call follows once take returns.
    const auto given = list.take(symbol, {}, [&](const QList<QUrl>& first) { services.http->fetchAhead(first); });
    services.http->fetchAhead({});
    const QuoteListSource::Report& report = list.report();
    // The address asked wins; without one, a refused crumb is named, with its HTTP status and
    // phrase when a status came (status above 0).
    say(out, QStringLiteral("quote list: ") +
                 (report.asked.isValid()                               ? shownUrl(report.asked)
                  : report.crumb == QuoteListSource::Crumb::Refused ? QStringLiteral("not asked: the crumb was refused") +
                                                                           (report.status > 0 ? QStringLiteral(" (HTTP %1 %2)")
                                                                                                    .arg(report.status)
                                                                                                    .arg(httpStatusPhrase(report.status))
                                                                                              : QString())
                                                                     : QStringLiteral("not asked")));
    // Indexed by the Crumb value, so the names must stay in the enum's order; a new Crumb value
    // needs a name here or the index runs past the array.
    static const char* const crumbs[] = {"none", "kept", "fetched", "refused"};
    say(out, QStringLiteral("crumb: ") + QString::fromLatin1(crumbs[int(report.crumb)]));
    // Status 0 means no answer came, so no line is printed; a 200 is printed without its phrase.
    if (report.status > 0)
        say(out, QStringLiteral("quote list answer: HTTP %1").arg(report.status) +
                     (report.status == 200 ? QString() : QLatin1Char(' ') + httpStatusPhrase(report.status)));
    if (!report.error.isEmpty())
        say(out, QStringLiteral("quote list failure: ") + report.error);
    // The list is taken only when what it gave holds a quote; anything less leaves the page as the
    // run's source.
    say(out, QStringLiteral("a run takes: ") +
                 (given && given->holdsAQuote() ? QStringLiteral("the quote list") : QStringLiteral("the page")));
}

// The second company, asked as a run asks it: only when the quote service
// refused or could not be reached. True when it gave the quote.
bool checkNasdaq(const QString& symbol, const HttpResult& page, const BatchServices& services)
{
    FILE* out = services.out;
    // Returns silently when the choice leaves out nasdaq or no address is set, so neither case
    // prints a line.
    if (!services.source.asks(QStringLiteral("nasdaq")) || !services.nasdaqAddress.isValid())
        return false;
    // passesOn decides whether the page's result is one the quote service refused or never
    // answered; otherwise Nasdaq is not asked.
    if (!passesOn(page)) {
        say(out, QStringLiteral("nasdaq: not asked (the quote service answered)"));
        return false;
    }
    NasdaqSource nasdaq(*services.http, services.nasdaqAddress);
    if (!nasdaq.serves(symbol)) {
        say(out, QStringLiteral("nasdaq: not asked (it lists US symbols only)"));
        return false;
    }
    const auto given = nasdaq.take(symbol, {}, [&](const QList<QUrl>& first) { services.http->fetchAhead(first); });
    services.http->fetchAhead({});
    // Each stage the Nasdaq source recorded is printed, even when it then fails.
    for (const QString& stage : nasdaq.stages())
        say(out, QStringLiteral("nasdaq: ") + stage);
    // An empty result means Nasdaq lists the symbol neither as a stock nor as an ETF.
    if (!given) {
        say(out, QStringLiteral("nasdaq: it does not know the symbol as a stock or an ETF"));
        return false;
    }
    if (!given->fetched()) {
        say(out, QStringLiteral("nasdaq: ") + given->fetch.error);
        return false;
    }
    const Quote& quote = given->quote;
    QStringList figures;
    // Figure numbers run from 1 to kFigureCount; each prints as its trimmed header, "=", then its
    // text, or "blank".
    for (int sub = 1; sub <= kFigureCount; ++sub)
        figures << QString::fromLatin1(figureAt(sub).header).trimmed() + QLatin1Char('=') +
                       quote.figure(sub).text.value_or(QStringLiteral("blank"));
    say(out, QStringLiteral("nasdaq: ") + found(quote.name) + QStringLiteral(", ") + figures.join(QStringLiteral(", ")));
    // A fetched answer with no quote in it still counts as false.
    return given->holdsAQuote();
}

} // namespace

// 429 and 403 get the advice about how the requests look; any other status gets the shorter text.
// For example, 503 gives "REFUSED: the quote service answered HTTP 503 <phrase> (it is too busy
// …)", and the trailing space in the first part sits before the "(".
QString refusalVerdict(int status)
{
    QString text = QStringLiteral("REFUSED: the quote service answered HTTP %1 %2 ").arg(status).arg(httpStatusPhrase(status));
    if (status == 429 || status == 403)
        return text + QStringLiteral(
                          "to the very first request: a refusal at once is about how this computer's requests look "
                          "more than how many there are, and waiting alone may not end it. Change what the program "
                          "sends: the browser identification with the \"User Agent\" setting or --user-agent, the "
                          "TLS cipher suites with the \"TLS Ciphers\" setting or --tls-ciphers; or try from "
                          "another network.");
    return text + QStringLiteral("(it is too busy or limits this computer). Try later or from another network.");
}

// A successful fetch is Ok only when a quote was read from it; otherwise the answer came but was
// unreadable, which is Changed.
CheckVerdict checkVerdict(const HttpResult& result, bool quoteRead)
{
    if (result.ok)
        return quoteRead ? CheckVerdict::Ok : CheckVerdict::Changed;
    // A connection reset or closed before any answer (a handshake cut off
    // too) is no answer at all.
    if (result.status == 0 && (result.failure == FetchFailure::Damaged || result.failure == FetchFailure::None ||
                               result.failure == FetchFailure::HttpError))
        return CheckVerdict::Unreachable;
    switch (result.failure) {
    case FetchFailure::NotFound: return CheckVerdict::Unknown;
    case FetchFailure::Refused: return CheckVerdict::Refused;
    case FetchFailure::ServerError: return CheckVerdict::Failing;
    case FetchFailure::TimedOut:
    case FetchFailure::Unreachable:
    case FetchFailure::Cancelled: return CheckVerdict::Unreachable;
    // These failures, reached with a nonzero status, mean an answer came but could not be used, so
    // they fall through to Changed.
    case FetchFailure::None:
    case FetchFailure::HttpError:
    case FetchFailure::TooLarge:
    case FetchFailure::Damaged:
    case FetchFailure::Consent:
    case FetchFailure::RedirectRefused:
    case FetchFailure::Unusable: break;
    }
    return CheckVerdict::Changed;
}

namespace {

// The verdict's line for the page's result; the exit status.
int sayVerdict(FILE* out, const QString& symbol, const HttpResult& result, bool read)
{
    // Prints one line per verdict; only Ok returns 0.
    switch (checkVerdict(result, read)) {
    case CheckVerdict::Ok:
        say(out, QStringLiteral("OK: the page was read"));
        return 0;
    case CheckVerdict::Unknown:
        say(out, QStringLiteral("UNKNOWN: the quote service does not know %1 (HTTP %2 %3); check the symbol.")
                      .arg(symbol)
                      .arg(result.status)
                      .arg(httpStatusPhrase(result.status)));
        return 1;
    case CheckVerdict::Refused:
        say(out, refusalVerdict(result.status));
        return 1;
    case CheckVerdict::Failing:
        say(out, QStringLiteral("FAILING: the quote service answered with an error of its own (HTTP %1 %2); try "
                                 "later.")
                      .arg(result.status)
                      .arg(httpStatusPhrase(result.status)));
        return 1;
    case CheckVerdict::Changed:
        say(out, QStringLiteral("CHANGED: an answer came but holds no quote this program can read; the quote "
                                 "service may have changed its pages.") +
                      (result.ok ? QString() : QStringLiteral(" (") + result.error + QLatin1Char(')')));
        return 1;
    case CheckVerdict::Unreachable:
        say(out, QStringLiteral("UNREACHABLE: no answer (") + result.error +
                      QStringLiteral("); check the network connection, the name lookup and the proxy settings."));
        return 1;
    }
    // Reached only for a value outside the enum.
    return 1;
}

} // namespace

int runCheck(const CommandLine& cl, const BatchServices& services)
{
    QElapsedTimer took;
    took.start();
    // Whichever symbol is chosen is passed through symbolToSend and then upper-cased, so "aapl" is
    // shown and sent as "AAPL".
    const QString symbol = symbolToSend(symbolToCheck(cl, services)).toUpper();
    FILE* out = services.out;
    say(out, QStringLiteral("symbol: ") + symbol);
    if (!services.userAgent.isEmpty()) {
        say(out, QStringLiteral("user agent: ") + services.userAgent);
        // More '(' than ')' is taken as a value cut off at a blank. For example, "Mozilla/5.0
        // (X11;" has one '(' and no ')'.
        if (services.userAgent.count(u'(') > services.userAgent.count(u')'))
            say(out, QStringLiteral("user agent: looks cut (an opening parenthesis without its close): in the "
                                     "settings file, put the whole value in double quotes, "
                                     "User%20Agent=\"Mozilla/5.0 (X11; ...) ...\""));
    }
    if (!services.tlsCiphers.isEmpty())
        say(out, QStringLiteral("tls ciphers: ") + services.tlsCiphers);
    // Every trace line from the client, during the page, list and Nasdaq requests, goes to the
    // output. It is cleared before the verdict so the lambda holding out does not stay on the
    // client.
    services.http->trace = [out](const QString& text) { say(out, text); };
    // Pages is used whatever the source choice, so the page itself is always fetched; the list and
    // Nasdaq are checked separately afterwards.
    QuoteRun run(*services.http, services.quoteHost, SourceChoice::Pages);
    const SymbolOutcome outcome = run.next(symbol, {});
    const HttpResult& result = outcome.fetch;
    say(out, QStringLiteral("tls hello: ") + tlsHelloState());

    bool read = false;
    // A failed fetch prints only its error; no figures are read.
    if (!result.ok) {
        say(out, QStringLiteral("failure: ") + result.error);
    } else {
        const Quote& quote = outcome.quote;
        say(out, QStringLiteral("layout: ") + layoutName(quote.layout));
        say(out, QStringLiteral("title: ") + (quote.found ? found(quote.name) : QStringLiteral("not found")));
        // Prints each cell of QuoteCellTable, showing the reading failure's description when there
        // is one, else the text or "missing".
        for (const QuoteCell& cell : QuoteCellTable) {
            const QuoteFigure& figure = quote.figure(cell.subItem);
            say(out, QStringLiteral("%1 (%2): ").arg(QString::fromLatin1(cell.header).trimmed(),
                                                      QString::fromLatin1(cell.key)) +
                          (figure.failure ? figure.failure->description() : found(figure.text)));
        }
        say(out, QStringLiteral("currency: ") + found(quote.currency));
        say(out, QStringLiteral("exchange: ") + found(quote.exchange));
        say(out, QStringLiteral("quote type: ") + found(quote.quoteType));
        say(out, QStringLiteral("market state: ") + found(quote.marketState));
        say(out, QStringLiteral("time: ") +
                      (quote.time ? QDateTime::fromSecsSinceEpoch(*quote.time, Qt::UTC).toString(Qt::ISODate)
                                  : QStringLiteral("missing")));
        say(out, QStringLiteral("regular price: ") + found(quote.price));
        // Only an outcome holding a quote makes the verdict Ok.
        read = outcome.holdsAQuote();
    }
    // Both run even when the page failed; Nasdaq is asked only in that case.
    checkList(symbol, result, services);
    const bool second = checkNasdaq(symbol, result, services);
    services.http->trace = nullptr;
    // Milliseconds become seconds with two decimals, so 1234 ms prints as "1.23 s".
    say(out, QStringLiteral("time taken: %1 s").arg(double(took.elapsed()) / 1000.0, 0, 'f', 2));
    // A quote from Nasdaq makes the check succeed with exit status 0, replacing the page's
    // verdict.
    if (second) {
        say(out, QStringLiteral("OK: Nasdaq's quote API gave the quote; the quote service did not (") + result.error +
                     QLatin1Char(')'));
        return 0;
    }
    return sayVerdict(out, symbol, result, read);
}

} // namespace larkspire
