#pragma once
// One run of quotes, the same for the window, --batch and --check: the
// sources walked in order for each symbol (by default the quote service's
// list, its page, then Nasdaq's quote API for what the service refused or
// could not be reached for), the next requests fetched ahead, and what the
// run as a whole tells (a source that gave up, pages of which none could be
// read). A symbol a source does not give goes to the next; a source that
// keeps refusing is asked no more, and the run ends early only when every
// source has given up. Each symbol's outcome comes back as a value, in the
// order asked for; the front end decides what it shows of it.
#include "net/http_client.h"
#include "retrieval/source_choice.h"
#include "sources/common/quote_source.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace larkspire {

class QuoteListSource;

class QuoteRun final {
    Q_DISABLE_COPY_MOVE(QuoteRun)
public:
    // A new run: the client forgets what it learned of the last one. The
    // second company is asked at `nasdaq` (none: it is left out).
    QuoteRun(HttpClient& http, QString quoteHost, SourceChoice choice = SourceChoice::Auto, QUrl nasdaq = QUrl());
    ~QuoteRun();

    // Fetches the quote of `symbol` (as given); `next` are the symbols after
    // it, asked for meanwhile. A symbol that is no symbol to fetch
    // (isFetchable) must not be asked for.
    SymbolOutcome fetch(const QString& symbol, const QStringList& next);
    // Reads a fetched answer into the outcome's quote (a failed fetch leaves
    // nothing to read), with the time it came.
    void read(SymbolOutcome& outcome);
    // Both at once.
    SymbolOutcome next(const QString& symbol, const QStringList& next);

    // How many of the next symbols are worth naming.
    int lookahead() const;
    // Nothing more is wanted: requests fetched ahead are dropped.
    void finish() { m_http.fetchAhead({}); }

    // Every source gave up, or none could be reached for three symbols in a
    // row: why, and that the run stops.
    QString refusalMessage() const;
    // The run stopped because no source could be reached.
    bool unreachable() const { return !m_unreachable.isEmpty(); }
    // Symbols in a row that reached no one before the run stops.
    static constexpr int kUnreachedSymbols = 3;
    // A source gave up while a later one went on: why, and who was asked instead.
    std::optional<QString> givenUpMessage() const;
    std::optional<QString> unreadMessage() const;
    // The source of that name in this run's walk, if it is in it.
    const QuoteSource* source(const QString& name) const;

private:
    QList<QUrl> aheadOf(const QList<QUrl>& first, const QStringList& nextUpper) const;
    bool everyGivenUp() const;
    // Counts the symbols in a row that reached no one; true at the third.
    bool unreachedAgain(const SymbolOutcome& outcome);
    SymbolOutcome notAsked(const QString& upperSymbol) const;

    HttpClient& m_http;
    std::vector<std::unique_ptr<QuoteSource>> m_sources; // walked in order
    QuoteListSource* m_list = nullptr;             // the quote list, told of each page
    int m_unreachedInARow = 0;
    QString m_unreachable; // why the run stopped: no source could be reached
};

} // namespace larkspire
