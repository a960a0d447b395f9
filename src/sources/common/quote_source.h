#pragma once
// A source of quotes, one of the ordered list a run walks. A source owns its
// addresses, the rules the client applies to its requests, how its answers
// become a Quote, its pacing and its refusal watch. A symbol a source does
// not give goes to the next; a source that keeps refusing gives up for the
// run, and its symbols go on to the next.
#include "net/http_client.h"
#include "quotes/quote.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace larkspire {

class QuoteSource;

struct SymbolOutcome {
    QString symbol;       // as sent: upper case, without stray blanks
    HttpResult fetch;     // the fetch's result; its body is taken when it is read
    Quote quote;          // what came (`found` false when nothing)
    bool stop = false;    // every source has given up: the run asks no more
    QString source;       // "list", "page", "nasdaq": where the quote came from
    bool read = false;    // the quote is made (a source that reads its answer at once)
    QuoteSource* reader = nullptr; // the source that reads the fetched answer
    // The sources that refused the symbol or could not be reached, in the
    // order asked; `notAsked` when no request was made for it (the sources
    // that serve it had given up).
    QStringList refusedBy;
    bool notAsked = false;

    bool fetched() const { return fetch.ok; }
    // Whether a quote came: the symbol's title or list entry and at least
    // one figure.
    bool holdsAQuote() const;
};

// Whether a failure sends the symbol on to the next source: the service
// refused (after what is waited out), met its consent wall, or could not be
// reached. A symbol it answered as unknown, or a page it sent, is its word.
bool passesOn(const HttpResult& fetch);
// Whether no answer came at all: no connection, no name, a proxy that closed
// it, a connection closed or stalled before any answer.
bool reachedNoOne(const HttpResult& fetch);

// What a source is told when it may name addresses to fetch ahead.
struct AheadAsk {
    const QStringList& next;                          // the symbols after this one, as sent
    std::function<bool(const QString&)> earlierMayGive; // an earlier source may still give it
    bool earlierSettled = true;                       // every earlier source has had its first answer
    bool earlierGivenUp = false;                      // every earlier source has given up
    int room = 1;                                     // how many requests are worth naming
};

class QuoteSource {
public:
    virtual ~QuoteSource() = default;
    // Its name in --source, the field `source` and messages: "list".
    virtual QString name() const = 0;
    // Who answers, in a sentence: "Nasdaq's quote API".
    virtual QString title() const = 0;
    // Whether it is another company than the quote service's.
    virtual bool otherCompany() const { return false; }
    // Whether it would ask for the symbol at all (a source of US listings
    // does not take "VOD.L").
    virtual bool serves(const QString& upperSymbol) const { (void)upperSymbol; return true; }
    // The symbol's outcome when this source answers for it; nothing sends it
    // on to the next source. `next` are the symbols after it, which a source
    // may ask for together; `nameAhead` tells the client what to fetch
    // meanwhile (the addresses given first, then the run's others).
    virtual std::optional<SymbolOutcome> take(const QString& upperSymbol, const QStringList& next,
                                              const std::function<void(const QList<QUrl>&)>& nameAhead) = 0;
    // Reads a fetched answer into the outcome's quote (one whose quote is
    // made already, `read`, is left alone).
    virtual void read(SymbolOutcome& outcome) { outcome.read = true; }
    // Addresses of this source worth fetching now.
    virtual QList<QUrl> ahead(const AheadAsk& ask) const { (void)ask; return {}; }
    // Whether it may still give the symbol (a later source need not fetch it ahead).
    virtual bool mayGive(const QString& upperSymbol) const = 0;
    // False while its first answer is awaited: later sources fetch nothing
    // ahead that it might spare.
    virtual bool settled() const { return true; }
    // It refused often enough to ask it no more this run.
    virtual bool givenUp() const = 0;
    // Why it gave up, in words, when that is worth telling the user
    // ("The quote service keeps refusing requests (HTTP 429 Too Many Requests)").
    virtual std::optional<QString> refusal() const { return std::nullopt; }
    // Said at the end of a run, when its answers could not be read.
    virtual std::optional<QString> unreadMessage() const { return std::nullopt; }
};

} // namespace larkspire
